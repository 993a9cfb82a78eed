/*
 * Walks the offset runs by their sample counts, summing nothing.
 */
#include "plugin/composition_run_walker.h"

void CompositionRunWalker::MoveTo(const std::vector<TimeRun>& runs, uint32_t n) {
  Pass(runs, &TimeRun::count, n, [](const TimeRun&) {});
}
