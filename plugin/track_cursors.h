// The read cursors of all tracks, and the order in which the unfinished ones
// deliver their next frames.
#pragma once

#include <cstdint>

#include "box/growable_array.h"
#include "box/movie.h"
#include "plugin/track_cursor.h"

// One cursor per track, in track order, and a binary min-heap of the tracks
// whose cursors are not finished, by (cursor time, track index): the top is
// the track that delivers next (the earliest time, the lower index on equal
// times), and putting a moved cursor back in its place costs O(log tracks)
// rather than a look at every track for every frame.
class CursorArray {
 public:
  uint64_t Count() const { return cursors_.Count(); }
  TrackCursor& operator[](uint64_t index) { return cursors_[index]; }
  const TrackCursor& operator[](uint64_t index) const { return cursors_[index]; }

  // `count` cleared cursors, none of them in the order yet. False when the
  // storage cannot be obtained; the array is then empty.
  bool Resize(uint64_t count);
  void Clear();
  // Puts every cursor of a track that is not finished in the order, after
  // the cursors have all been placed anew (start, seek).
  void Order(const TrackList& tracks);
  // The track that delivers next, or -1 when every track is finished.
  int64_t Next() const { return queued_ ? static_cast<int64_t>(order_[0]) : -1; }
  // Puts the cursor of Next(), which has just moved on, back in its place, or
  // out of the order when it has finished.
  void NextMoved(const TrackList& tracks);

  // How many times two cursors have been compared, for the tests that check
  // the cost of the order.
  uint64_t ComparisonsForTesting() const { return comparisons_; }

 private:
  bool Earlier(uint64_t a, uint64_t b);
  void SiftDown(uint64_t slot);

  GrowableArray<TrackCursor, Growth::Doubling> cursors_;
  GrowableArray<uint64_t, Growth::Doubling> order_;  // track indices; the first `queued_` form the heap
  uint64_t queued_ = 0;
  uint64_t comparisons_ = 0;
};

// One cleared cursor per track, each on its track's first sample, all in the
// frame order. False when the cursor array cannot be sized.
bool StartCursors(const TrackList& tracks, CursorArray& cursors);
