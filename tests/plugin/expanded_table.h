// A table of runs or chunks expanded to one row per sample, the way the
// walker tests check a walker at every sample against the table.
#pragma once

#include <cstdint>
#include <vector>

#include "box/mp4_track.h"

namespace mp4test {

// The entry that holds a sample, and that entry's first sample. Entries of
// no samples hold none and so never appear.
struct HeldBy {
  uint32_t entry = 0;
  uint32_t firstSample = 0;
};

template <typename Entry>
std::vector<HeldBy> ExpandTable(const std::vector<Entry>& table, uint32_t Entry::*samples) {
  std::vector<HeldBy> rows;
  uint32_t first = 0;
  for (uint32_t e = 0; e < table.size(); ++e) {
    rows.insert(rows.end(), table[e].*samples, HeldBy{e, first});
    first += table[e].*samples;
  }
  return rows;
}

// A signed delta or offset as a run stores it.
constexpr uint32_t Stored(int32_t value) { return static_cast<uint32_t>(value); }

// A named table of runs for a table of cases.
struct RunsCase {
  const char* name;
  std::vector<TimeRun> runs;
};

}  // namespace mp4test
