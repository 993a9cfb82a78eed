#include "plugin/seek.h"

namespace {

// The bytes of samples [from, to), by the size rule: beyond the sizes table
// every sample has the first size.
uint64_t SampleBytes(const Mp4Track& track, uint32_t from, uint32_t to) {
  uint64_t total = 0;
  uint32_t i = from;
  for (; i < to && i < track.sampleSizes.size(); ++i) total += track.sampleSizes[i];
  if (i < to) total += static_cast<uint64_t>(to - i) * track.SampleSize(i);
  return total;
}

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
// division instead of one by one. False when a table ends first.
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

void PlaceCursor(const Mp4Track& track, uint64_t n, TrackCursor& cursor) {
  cursor.sampleIndex = track.sampleCount;
  if (n >= track.sampleCount) return;
  const uint32_t sample = static_cast<uint32_t>(n);
  cursor.timeRunFirstSample = cursor.timeRunIndex = 0;
  cursor.offsetRunFirstSample = cursor.offsetRunIndex = 0;
  cursor.chunkFirstSample = cursor.chunkIndex = 0;

  int64_t decodeTime = 0;
  PassTimeRuns(track.timeToSample, sample, cursor.timeRunFirstSample, cursor.timeRunIndex, &decodeTime);
  if (cursor.timeRunIndex >= track.timeToSample.size()) return;
  const int64_t delta = static_cast<int32_t>(track.timeToSample[cursor.timeRunIndex].delta);
  cursor.decodeTime = SaturatingAdd(decodeTime, static_cast<int64_t>(sample - cursor.timeRunFirstSample) * delta);

  int64_t offset = 0;
  if (!track.compositionOffsets.empty()) {
    PassTimeRuns(track.compositionOffsets, sample, cursor.offsetRunFirstSample, cursor.offsetRunIndex, nullptr);
    if (cursor.offsetRunIndex >= track.compositionOffsets.size()) return;
    offset = static_cast<int32_t>(track.compositionOffsets[cursor.offsetRunIndex].delta);
  }

  PassChunks(track.chunks, sample, cursor.chunkFirstSample, cursor.chunkIndex);
  if (cursor.chunkIndex >= track.chunks.size()) return;

  cursor.time = MediaToNs(track.editOffset, SaturatingAdd(cursor.decodeTime, offset), track.timescale);
  cursor.duration = UnitsToNs(delta, track.timescale);
  cursor.position = track.chunks[cursor.chunkIndex].offset + SampleBytes(track, cursor.chunkFirstSample, sample);
  cursor.sampleIndex = sample;
}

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
