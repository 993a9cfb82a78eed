// The read cursors of all tracks, and the order in which the unfinished ones
// deliver their next frames.
#pragma once

#include <cstdint>

#include "box/growable_array.h"
#include "box/open_context.h"

// A track's read position. A zeroed cursor is at the first sample of the first
// chunk and of the first runs; sampleIndex == sampleCount means finished.
struct TrackCursor {
  int64_t time = 0;        // nanoseconds, presentation start of the next sample
  int64_t decodeTime = 0;  // media units, without edit or composition offset
  int64_t duration = 0;    // nanoseconds
  uint64_t position = 0;   // relative to the start offset
  uint32_t sampleIndex = 0;
  uint32_t chunkFirstSample = 0;
  uint32_t chunkIndex = 0;
  uint32_t timeRunFirstSample = 0;
  uint32_t timeRunIndex = 0;
  uint32_t offsetRunFirstSample = 0;
  uint32_t offsetRunIndex = 0;
  uint32_t syncIndex = 0;
  // The sample description whose parameter sets the decoder holds, for tracks
  // that have several (1-based; 0 unknown, as after a seek).
  uint32_t decoderEntry = 0;
};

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
