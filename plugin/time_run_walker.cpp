/*
 * Moves the track cursor's time walker forward, summing the decode time of the runs it passes.
 */
#include "plugin/time_run_walker.h"

#include "plugin/media_time.h"

int64_t TimeRunWalker::MoveTo(const std::vector<TimeRun>& runs, uint32_t n) {
  int64_t spanned = 0;
  Pass(runs, &TimeRun::count, n, [&](const TimeRun& run) {
    spanned = SaturatingAdd(spanned, static_cast<int64_t>(run.count) * static_cast<int32_t>(run.delta));
  });
  return spanned;
}
