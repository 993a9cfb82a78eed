// What the walkers of a track's tables share: a place in a table whose
// entries each cover a number of consecutive samples (time-to-sample runs,
// composition offset runs, chunks). The track cursor holds one per table.
#pragma once

#include <cstdint>
#include <vector>

struct TableWalk {
  uint32_t firstSample = 0;  // first sample of the current entry
  uint32_t index = 0;        // current entry; the table's size once it has ended

 protected:
  // Moves on to the entry that holds sample n, which must not lie before the
  // current entry, passing every entry that ends at or before n (entries of
  // no samples included) and showing each one to `passed`. Forward only, so a
  // cursor moving one sample at a time does constant work per sample. True
  // when it passed an entry.
  template <typename Entry, typename Passed>
  bool Pass(const std::vector<Entry>& table, uint32_t Entry::*samples, uint32_t n, Passed passed) {
    const uint32_t start = index;
    while (index < table.size() && n - firstSample >= table[index].*samples) {
      passed(table[index]);
      firstSample += table[index].*samples;
      ++index;
    }
    return index != start;
  }
};
