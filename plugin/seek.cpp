#include "plugin/seek.h"

#include "plugin/media_time.h"

namespace {

// The first sample whose decode time is at or after the target; false when
// no run holds one.
bool FindDecodeTarget(const Mp4Track& track, int64_t target, uint64_t& n) {
  const std::vector<TimeRun>& runs = track.timeToSample;
  int64_t reached = 0;
  n = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const int64_t delta = static_cast<int32_t>(runs[r].delta);
    const int64_t end = SaturatingAdd(static_cast<int64_t>(runs[r].count) * delta, reached);
    if (target < end) {
      // The samples of this run that start before the target.
      uint64_t before = 0;
      if (target > reached && delta > 0) {
        const int64_t span = SaturatingSub(target, reached);
        before = static_cast<uint64_t>(span / delta + (span % delta != 0));
      }
      n += before;
      return before < runs[r].count || r + 1 < runs.size();
    }
    reached = end;
    n += runs[r].count;
  }
  return false;
}

// The first sample whose composition time plus its duration lies beyond the
// target, walking the time and offset runs in step. Within a stretch where
// both runs go on, delta and offset are fixed, so the sample is found by
// division instead of one by one. False when a table ends first. Counting
// down what is left of each run, rather than stepping the cursor's walkers,
// makes this loop, which may run once per sample, about a quarter cheaper.
bool FindPresentationTarget(const Mp4Track& track, int64_t target, uint64_t& n) {
  const std::vector<TimeRun>& times = track.timeToSample;
  const std::vector<TimeRun>& offsets = track.compositionOffsets;
  size_t r = 0;
  size_t o = 0;
  uint64_t timeLeft = times.empty() ? 0 : times[0].count;
  uint64_t offsetLeft = offsets.empty() ? 0 : offsets[0].count;
  int64_t reached = 0;
  n = 0;
  // Samples beyond the sample count are never delivered: the walk ends there.
  while (n < track.sampleCount) {
    while (timeLeft == 0) {
      if (++r >= times.size()) return false;
      timeLeft = times[r].count;
    }
    while (offsetLeft == 0) {
      if (++o >= offsets.size()) return false;
      offsetLeft = offsets[o].count;
    }
    const int64_t delta = static_cast<int32_t>(times[r].delta);
    const int64_t offset = static_cast<int32_t>(offsets[o].delta);
    const uint64_t stretch = timeLeft < offsetLeft ? timeLeft : offsetLeft;
    // Sample i of the stretch ends beyond the target when
    // target < reached + (i + 1) x delta + offset, that is i x delta > slack.
    const int64_t slack = SaturatingSub(SaturatingSub(SaturatingSub(target, reached), delta), offset);
    uint64_t i = stretch;
    if (slack < 0) {
      i = 0;
    } else if (delta > 0) {
      const uint64_t first = static_cast<uint64_t>(slack / delta) + 1;
      if (first < stretch) i = first;
    }
    if (i < stretch) {
      n += i;
      return true;
    }
    n += stretch;
    reached = SaturatingAdd(reached, static_cast<int64_t>(stretch) * delta);
    timeLeft -= stretch;
    offsetLeft -= stretch;
  }
  return false;
}

// The sync sample at or before n (the first one when none is), noting its
// entry as the next sync entry expected.
uint64_t SyncSampleAtOrBefore(const Mp4Track& track, uint64_t n, uint32_t& syncIndex) {
  const std::vector<uint32_t>& sync = track.syncSamples;
  if (sync.empty()) return n;
  size_t k = sync.size();
  while (k > 0 && sync[k - 1] > n) --k;
  if (k > 0) --k;
  syncIndex = static_cast<uint32_t>(k);
  return sync[k];
}

void SeekTrack(const Mp4Track& track, uint64_t time, TrackCursor& cursor) {
  cursor = TrackCursor{};
  cursor.sampleIndex = track.sampleCount;
  const double scaled = static_cast<double>(track.timescale) * static_cast<double>(time) / 1e9;
  const int64_t target = SaturatingSub(TruncateToInt64(scaled), track.editOffset);
  uint64_t n = 0;
  const bool found =
      track.compositionOffsets.empty() ? FindDecodeTarget(track, target, n) : FindPresentationTarget(track, target, n);
  // A track with no sample at or after the time stays finished.
  if (!found || n >= track.sampleCount) return;
  PlaceCursor(track, SyncSampleAtOrBefore(track, n, cursor.syncIndex), cursor);
}

}  // namespace

void SeekTo(Playback& playback, uint64_t time) {
  if (playback.pending) {
    playback.pending->Release();
    playback.pending = nullptr;
  }
  const TrackList& tracks = playback.movie.tracks;
  const uint64_t count = tracks.Count() < playback.cursors.Count() ? tracks.Count() : playback.cursors.Count();
  for (uint64_t i = 0; i < count; ++i) SeekTrack(tracks[i], time, playback.cursors[i]);
  playback.cursors.Order(tracks);
}
