/*
 * Decides which track delivers its next frame by keeping the unfinished tracks in a binary heap
 * ordered by cursor time. StartCursors sizes the storage, places each cursor on sample 0 and only
 * then builds the heap with Order. From there the caller advances the cursor of the top track and
 * calls NextMoved, which repairs the heap from its root. Moving another track's cursor leaves the
 * heap stale until Order runs again.
 */
#include "plugin/track_cursors.h"

#include <utility>

namespace {

bool Finished(const TrackList& tracks, const CursorArray& cursors, uint64_t index) {
  return cursors[index].sampleIndex >= tracks[index].sampleCount;
}

}  // namespace

bool CursorArray::Resize(uint64_t count) {
  Clear();
  // The order holds at most one entry per cursor, so it never grows later.
  if (cursors_.Resize(count) && order_.Resize(count)) return true;
  Clear();
  return false;
}

void CursorArray::Clear() {
  cursors_.Clear();
  order_.Clear();
  queued_ = 0;
}

void CursorArray::Order(const TrackList& tracks) {
  const uint64_t count = tracks.Count() < cursors_.Count() ? tracks.Count() : cursors_.Count();
  queued_ = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (!Finished(tracks, *this, i)) order_[queued_++] = i;
  }
  // Slots from queued_ / 2 on have no children, so only those below are sifted, last first; with 5
  // entries that is slot 1, then slot 0.
  for (uint64_t slot = queued_ / 2; slot-- > 0;) SiftDown(slot);
}

void CursorArray::NextMoved(const TrackList& tracks) {
  if (queued_ == 0) return;
  if (Finished(tracks, *this, order_[0])) order_[0] = order_[--queued_];
  // The root has no parent, so sifting down is enough whichever way its time changed; with nothing
  // left queued it returns at once.
  SiftDown(0);
}

bool CursorArray::Earlier(uint64_t a, uint64_t b) {
  ++comparisons_;
  const int64_t timeA = cursors_[a].time;
  const int64_t timeB = cursors_[b].time;
  return timeA < timeB || (timeA == timeB && a < b);
}

void CursorArray::SiftDown(uint64_t slot) {
  for (;;) {
    uint64_t earliest = slot;
    const uint64_t left = 2 * slot + 1;
    if (left < queued_ && Earlier(order_[left], order_[earliest])) earliest = left;
    if (left + 1 < queued_ && Earlier(order_[left + 1], order_[earliest])) earliest = left + 1;
    if (earliest == slot) return;
    std::swap(order_[slot], order_[earliest]);
    slot = earliest;
  }
}

bool StartCursors(const TrackList& tracks, CursorArray& cursors) {
  if (!cursors.Resize(tracks.Count())) return false;
  for (uint64_t i = 0; i < tracks.Count(); ++i) {
    PlaceCursor(tracks[i], 0, cursors[i]);
    cursors[i].decoderEntry = 1;  // the host's decoder starts from the track's private data
  }
  cursors.Order(tracks);
  return true;
}
