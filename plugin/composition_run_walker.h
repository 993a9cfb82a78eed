// The track cursor's place in the composition offset runs ("ctts"): the run
// that holds its sample, and so the sample's offset. A track without
// composition offsets has no runs: every offset is then 0 and the walk never
// ends.
#pragma once

#include <cstdint>
#include <vector>

#include "box/mp4_track.h"
#include "plugin/table_walk.h"

struct CompositionRunWalker : TableWalk {
  // Moves on to the run that holds sample n (at or after the current run's
  // first sample).
  void MoveTo(const std::vector<TimeRun>& runs, uint32_t n) {
    Pass(runs, &TimeRun::count, n, [](const TimeRun&) {});
  }
  // False once the runs have ended before the sample.
  bool Holds(const std::vector<TimeRun>& runs) const { return runs.empty() || index < runs.size(); }
  // The sample's offset, signed; only while Holds.
  int64_t Offset(const std::vector<TimeRun>& runs) const {
    return runs.empty() ? 0 : static_cast<int32_t>(runs[index].delta);
  }
};
