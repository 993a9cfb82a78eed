// Regrouping of audio sample tables: QuickTime packetised audio into one
// sample per packet, and uncompressed audio into blocks of whole frames.
#include <cstdint>

#include "codec/sample_entries.h"

namespace {

constexpr uint32_t kFramesPerBlock = 8192;

// The last five exist only with the extensions on ("lpcm" becomes one of them).
bool IsUncompressedAudio(uint32_t codecTag) {
  switch (codecTag) {
    case FourCC("raw "):
    case FourCC("sowt"):
    case FourCC("ulaw"):
    case FourCC("twos"):
    case FourCC("in24"):
    case FourCC("in32"):
    case FourCC("fl32"):
    case FourCC("fl64"):
      return true;
    default:
      return false;
  }
}

// The bytes of one audio frame: the sound description's own value, else
// bits x channels / 8.
uint64_t BytesPerFrame(const Mp4Track& track, const TrackScratch& scratch) {
  if (scratch.bytesPerFrame) return scratch.bytesPerFrame;
  return uint64_t{track.bitsPerSample} * track.widthOrChannels / 8;
}

// The edit offset moved from the old media units to the new timescale.
int64_t RescaleOffset(int64_t offset, uint64_t from, uint64_t to) {
  if (from == 0 || from == to) return offset;
  const __int128 scaled = static_cast<__int128>(offset) * to / from;
  if (scaled > INT64_MAX) return INT64_MAX;
  if (scaled < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(scaled);
}

// Where a chunk's frames would end in the source, saturating.
uint64_t ChunkEnd(const ParserState& parser, const ChunkEntry& chunk, uint64_t bytesPerFrame) {
  const uint64_t start = chunk.offset > UINT64_MAX - parser.startOffset ? UINT64_MAX : parser.startOffset + chunk.offset;
  const uint64_t bytes = uint64_t{chunk.samples} * bytesPerFrame;  // below 2^64: both factors are 32-bit
  return bytes > UINT64_MAX - start ? UINT64_MAX : start + bytes;
}

// Cuts every chunk to the frames that lie in the file. Blocks past the end of
// the data could never be read, and a chunk table claiming far more frames
// than a small file holds must not size a huge block table.
void KeepFramesInFile(ParserState& parser, Mp4Track& track, uint64_t bytesPerFrame) {
  // A source that cannot seek is not searched for the end of its data while
  // the blocks cost no more than a few bytes per byte the movie has shown
  // (each block is 12 bytes for kFramesPerBlock frames): frames past the
  // end then fail when read, like any read past the end of such a source.
  constexpr uint64_t kFramesPerShownByte = 4 * kFramesPerBlock;
  if (parser.avoidSeeks && track.sampleCount / kFramesPerShownByte < parser.cursor.HeldEnd()) return;
  uint64_t largestEnd = 0;
  for (const ChunkEntry& chunk : track.chunks) {
    const uint64_t end = ChunkEnd(parser, chunk, bytesPerFrame);
    if (end > largestEnd) largestEnd = end;
  }
  const uint64_t fileEnd = parser.SourceEnd(largestEnd);
  if (fileEnd == largestEnd) return;
  for (ChunkEntry& chunk : track.chunks) {
    if (ChunkEnd(parser, chunk, bytesPerFrame) <= fileEnd) continue;
    const uint64_t start = ChunkEnd(parser, ChunkEntry{chunk.offset, 0, 0}, bytesPerFrame);
    chunk.samples = start >= fileEnd ? 0 : static_cast<uint32_t>((fileEnd - start) / bytesPerFrame);
  }
}

}  // namespace

TrackOutcome RegroupAudioPackets(ParserState&, Mp4Track& track, TrackScratch& scratch) {
  if (track.codecTag != FourCC("QDM2") && track.codecTag != FourCC("Qmp3")) return TrackOutcome::Kept;
  const uint32_t samplesPerPacket = scratch.samplesPerPacket;
  if (samplesPerPacket == 0 || scratch.bytesPerPacket == 0 || track.SampleSize(0) != 1) return TrackOutcome::Kept;
  if (track.timeToSample.empty()) return TrackOutcome::Kept;
  const uint64_t delta = uint64_t{samplesPerPacket} * track.timeToSample[0].delta;
  if (delta > UINT32_MAX) return TrackOutcome::Dropped;  // a packet duration the tables cannot hold

  for (ChunkRun& run : scratch.chunkRuns) run.samplesPerChunk /= samplesPerPacket;
  track.sampleCount /= samplesPerPacket;
  track.sampleSizes.assign(1, scratch.bytesPerPacket);
  track.timeToSample.assign(1, TimeRun{track.sampleCount, static_cast<uint32_t>(delta)});
  return TrackOutcome::Kept;
}

TrackOutcome RegroupUncompressedAudio(ParserState& parser, Mp4Track& track, TrackScratch& scratch) {
  if (!IsUncompressedAudio(track.codecTag)) return TrackOutcome::Kept;
  const uint32_t rate = track.sampleRateHz;
  const uint64_t bytesPerFrame = BytesPerFrame(track, scratch);
  // A zero rate or frame size gives no playable blocks; a frame size whose
  // block would not fit a 32-bit sample size cannot be described.
  if (rate == 0 || bytesPerFrame == 0 || bytesPerFrame * kFramesPerBlock > UINT32_MAX) return TrackOutcome::Dropped;

  // Frames are bounded by the sample count and by the file, which bound the
  // blocks cut from them whatever the chunks claim.
  KeepFramesInFile(parser, track, bytesPerFrame);
  track.sampleSizes.clear();
  track.timeToSample.clear();
  uint64_t framesLeft = track.sampleCount;
  uint64_t totalFrames = 0;
  for (ChunkEntry& chunk : track.chunks) {
    uint32_t frames = static_cast<uint32_t>(chunk.samples < framesLeft ? chunk.samples : framesLeft);
    framesLeft -= frames;
    totalFrames += frames;
    uint32_t blocks = 0;
    while (frames > 0) {
      const uint32_t n = frames < kFramesPerBlock ? frames : kFramesPerBlock;
      track.sampleSizes.push_back(static_cast<uint32_t>(n * bytesPerFrame));
      track.timeToSample.push_back(TimeRun{1, n});
      frames -= n;
      ++blocks;
    }
    chunk.samples = blocks;
  }

  track.sampleCount = static_cast<uint32_t>(track.sampleSizes.size());
  // Durations and the edit offset are now counted in audio frames.
  track.editOffset = RescaleOffset(track.editOffset, track.timescale, rate);
  track.timescale = rate;
  track.sampleTimeTotal = totalFrames;
  return TrackOutcome::Kept;
}
