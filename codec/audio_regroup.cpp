// Regrouping of audio sample tables: QuickTime packetised audio into one
// sample per packet, and uncompressed audio into blocks of whole frames.
#include "codec/audio_regroup.h"

#include <cstdint>

namespace {

constexpr uint32_t kFramesPerBlock = 8192;

// The last six exist only with the extensions on ("lpcm", "ipcm" and "fpcm"
// become one of them).
bool IsUncompressedAudio(uint32_t codecTag) {
  switch (codecTag) {
    case FourCC("raw "):
    case FourCC("sowt"):
    case FourCC("ulaw"):
    case FourCC("alaw"):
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

// One byte per channel for G.711, whatever the sample size field says.
bool IsCompanded(uint32_t codecTag) { return codecTag == FourCC("ulaw") || codecTag == FourCC("alaw"); }

// The bytes of one audio frame: for G.711 one per channel; else the sound
// description's own value, else bits x channels / 8.
uint64_t BytesPerFrame(const Mp4Track& track, const TrackScratch& scratch) {
  if (IsCompanded(track.codecTag)) return track.widthOrChannels;
  if (scratch.bytesPerFrame) return scratch.bytesPerFrame;
  return uint64_t{track.bitsPerSample} * track.widthOrChannels / 8;
}

// True when the stored samples are packets of several frames: some sample is
// larger than one frame. Tables of one frame (or one byte) per sample are not.
bool SamplesArePackets(const Mp4Track& track, uint64_t bytesPerFrame) {
  for (uint32_t size : track.sampleSizes)
    if (size > bytesPerFrame) return true;
  return false;
}

// The bytes of `count` samples from sample `first`. A table of sizes covers
// only the samples it lists.
uint64_t SampleBytes(const Mp4Track& track, uint64_t first, uint64_t count) {
  if (track.sampleSizes.size() == 1) return count * track.sampleSizes[0];  // below 2^64: 32-bit factors
  uint64_t bytes = 0;
  const uint64_t end = first + count < track.sampleSizes.size() ? first + count : track.sampleSizes.size();
  for (uint64_t n = first; n < end; ++n) bytes += track.sampleSizes[n];
  return bytes;
}

// Turns each chunk's sample count into its audio frames, the chunk's bytes
// over the frame size, for samples that are packets. Returns the frames of
// the whole track.
uint64_t CountPacketFrames(Mp4Track& track, uint64_t bytesPerFrame) {
  uint64_t samplesLeft = track.sampleCount;
  uint64_t first = 0;
  uint64_t totalFrames = 0;
  for (ChunkEntry& chunk : track.chunks) {
    const uint64_t samples = chunk.samples < samplesLeft ? chunk.samples : samplesLeft;
    const uint64_t frames = SampleBytes(track, first, samples) / bytesPerFrame;
    chunk.samples = frames < UINT32_MAX ? static_cast<uint32_t>(frames) : UINT32_MAX;
    totalFrames += chunk.samples;
    first += samples;
    samplesLeft -= samples;
  }
  return totalFrames;
}

// A version 1 entry counts bytes per packet per channel; a packet of all
// channels is the bytes per frame.
uint64_t PacketSize(const Mp4Track& track, const TrackScratch& scratch) {
  if (scratch.bytesPerFrame) return scratch.bytesPerFrame;
  return uint64_t{scratch.bytesPerPacket} * track.widthOrChannels;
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
uint64_t ChunkEnd(const OpenContext& parser, const ChunkEntry& chunk, uint64_t bytesPerFrame) {
  const uint64_t bytes = uint64_t{chunk.samples} * bytesPerFrame;  // below 2^64: both factors are 32-bit
  return AddClamped(AddClamped(parser.movie.startOffset, chunk.offset), bytes);
}

// Cuts every chunk to the frames that lie in the file. Blocks past the end of
// the data could never be read, and a chunk table claiming far more frames
// than a small file holds must not size a huge block table.
void KeepFramesInFile(OpenContext& parser, Mp4Track& track, uint64_t bytesPerFrame, uint64_t frames) {
  // A source that cannot seek is not searched for the end of its data while
  // the blocks cost no more than a few bytes per byte the movie has shown
  // (each block is 12 bytes for kFramesPerBlock frames): frames past the
  // end then fail when read, like any read past the end of such a source.
  constexpr uint64_t kFramesPerShownByte = 4 * kFramesPerBlock;
  if (parser.avoidSeeks && frames / kFramesPerShownByte < parser.cursor.HeldEnd()) return;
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

TrackOutcome RegroupAudioPackets(OpenContext&, Mp4Track& track, TrackScratch& scratch) {
  if (track.codecTag != FourCC("QDM2") && track.codecTag != FourCC("Qmp3")) return TrackOutcome::Kept;
  const uint32_t samplesPerPacket = scratch.samplesPerPacket;
  if (samplesPerPacket == 0 || scratch.bytesPerPacket == 0 || track.SampleSize(0) != 1) return TrackOutcome::Kept;
  if (track.timeToSample.empty()) return TrackOutcome::Kept;
  const uint64_t delta = uint64_t{samplesPerPacket} * track.timeToSample[0].delta;
  const uint64_t packetSize = PacketSize(track, scratch);
  // A packet duration or size the tables cannot hold.
  if (delta > UINT32_MAX || packetSize == 0 || packetSize > UINT32_MAX) return TrackOutcome::Dropped;

  for (ChunkRun& run : scratch.chunkRuns) run.samplesPerChunk /= samplesPerPacket;
  track.sampleCount /= samplesPerPacket;
  track.sampleSizes.assign(1, static_cast<uint32_t>(packetSize));
  track.timeToSample.assign(1, TimeRun{track.sampleCount, static_cast<uint32_t>(delta)});
  return TrackOutcome::Kept;
}

TrackOutcome RegroupUncompressedAudio(OpenContext& parser, Mp4Track& track, TrackScratch& scratch) {
  if (!IsUncompressedAudio(track.codecTag)) return TrackOutcome::Kept;
  const uint32_t rate = track.sampleRateHz;
  const uint64_t bytesPerFrame = BytesPerFrame(track, scratch);
  // A zero rate or frame size gives no playable blocks; a frame size whose
  // block would not fit a 32-bit sample size cannot be described.
  if (rate == 0 || bytesPerFrame == 0 || bytesPerFrame * kFramesPerBlock > UINT32_MAX) return TrackOutcome::Dropped;

  // Frames are bounded by the sample count and by the file, which bound the
  // blocks cut from them whatever the chunks claim.
  uint64_t framesLeft = track.sampleCount;
  if (SamplesArePackets(track, bytesPerFrame)) framesLeft = CountPacketFrames(track, bytesPerFrame);
  KeepFramesInFile(parser, track, bytesPerFrame, framesLeft);
  track.sampleSizes.clear();
  track.timeToSample.clear();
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
