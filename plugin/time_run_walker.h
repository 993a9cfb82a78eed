// The track cursor's place in the time-to-sample runs ("stts"): the run that
// holds its sample, and so the sample's delta.
#pragma once

#include <cstdint>
#include <vector>

#include "box/mp4_track.h"
#include "plugin/media_time.h"
#include "plugin/table_walk.h"

struct TimeRunWalker : TableWalk {
  // Moves on to the run that holds sample n (at or after the current run's
  // first sample) and returns the decode time that the runs passed span,
  // count x delta each, held within the signed 64-bit range.
  int64_t MoveTo(const std::vector<TimeRun>& runs, uint32_t n) {
    int64_t spanned = 0;
    Pass(runs, &TimeRun::count, n, [&](const TimeRun& run) {
      spanned = SaturatingAdd(spanned, static_cast<int64_t>(run.count) * static_cast<int32_t>(run.delta));
    });
    return spanned;
  }
  // False once the runs have ended before the sample.
  bool Holds(const std::vector<TimeRun>& runs) const { return index < runs.size(); }
  // The current run's delta, signed; only while a run holds the sample.
  int64_t Delta(const std::vector<TimeRun>& runs) const { return static_cast<int32_t>(runs[index].delta); }
};
