// The first entry of a growing list that carries each track id. Movie
// fragments name their track by id; looking along the held tracks (or the
// "trex" defaults) for every "traf" would multiply the trafs by the tracks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

class TrackIdLookup {
 public:
  // Takes in the entries after the last one taken, up to `count`; idAt(i)
  // gives entry i's track id. The list must only have grown since.
  template <typename IdAt>
  void CatchUp(size_t count, IdAt idAt) {
    // A tree rather than a hash table: the ids come from the file, and no
    // choice of them can make a lookup slower than logarithmic.
    for (; taken_ < count; ++taken_) first_.emplace(idAt(taken_), taken_);
  }

  // The index of the first entry with `trackId`.
  std::optional<size_t> Find(uint32_t trackId) const {
    const auto found = first_.find(trackId);
    if (found == first_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<uint32_t, size_t> first_;
  size_t taken_ = 0;
};
