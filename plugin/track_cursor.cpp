#include "plugin/track_cursor.h"

#include "plugin/media_time.h"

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

bool TablesHoldSample(const Mp4Track& track, const TrackCursor& cursor) {
  return cursor.chunk.Holds(track.chunks) && cursor.timeRun.Holds(track.timeToSample) &&
         cursor.offsetRun.Holds(track.compositionOffsets);
}

// Time and duration from the decode time and the runs the cursor stands in
// (inline: the advance does this for every frame).
inline void SetTimes(const Mp4Track& track, TrackCursor& cursor) {
  const int64_t offset = cursor.offsetRun.Offset(track.compositionOffsets);
  cursor.time = MediaToNs(track.editOffset, SaturatingAdd(cursor.decodeTime, offset), track.timescale);
  cursor.duration = UnitsToNs(cursor.timeRun.Delta(track.timeToSample), track.timescale);
}

}  // namespace

void PlaceCursor(const Mp4Track& track, uint64_t n, TrackCursor& cursor) {
  cursor.sampleIndex = track.sampleCount;
  if (n >= track.sampleCount) return;
  const uint32_t sample = static_cast<uint32_t>(n);
  // Every walk starts again from the first entry of its table.
  cursor.chunk = ChunkWalker{};
  cursor.timeRun = TimeRunWalker{};
  cursor.offsetRun = CompositionRunWalker{};
  const int64_t runsBefore = cursor.timeRun.MoveTo(track.timeToSample, sample);
  cursor.offsetRun.MoveTo(track.compositionOffsets, sample);
  cursor.chunk.MoveTo(track.chunks, sample);
  if (!TablesHoldSample(track, cursor)) return;
  const int64_t intoRun = static_cast<int64_t>(sample - cursor.timeRun.firstSample);
  cursor.decodeTime = SaturatingAdd(runsBefore, intoRun * cursor.timeRun.Delta(track.timeToSample));
  SetTimes(track, cursor);
  cursor.position = cursor.chunk.Chunk(track.chunks).offset + SampleBytes(track, cursor.chunk.firstSample, sample);
  cursor.sampleIndex = sample;
}

void AdvanceCursor(const Mp4Track& track, TrackCursor& cursor) {
  const uint32_t s = cursor.sampleIndex;
  const uint32_t m = s + 1;
  cursor.sampleIndex = m;
  if (m >= track.sampleCount) return;
  cursor.decodeTime = SaturatingAdd(cursor.decodeTime, cursor.timeRun.Delta(track.timeToSample));
  cursor.position += track.SampleSize(s);
  if (cursor.chunk.MoveTo(track.chunks, m) && cursor.chunk.Holds(track.chunks))
    cursor.position = cursor.chunk.Chunk(track.chunks).offset;
  cursor.timeRun.MoveTo(track.timeToSample, m);
  cursor.offsetRun.MoveTo(track.compositionOffsets, m);
  if (!TablesHoldSample(track, cursor)) {
    cursor.sampleIndex = track.sampleCount;
    return;
  }
  SetTimes(track, cursor);
}
