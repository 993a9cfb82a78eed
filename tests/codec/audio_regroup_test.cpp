#include <gtest/gtest.h>

#include "codec/audio_regroup.h"
#include "tests/codec/codec_fixture.h"
#include "tests/support/recording_byte_source.h"

namespace mp4test {
namespace {

// A PCM track as the tables leave it after the chunk expansion: one sample
// per audio frame, constant size 1, one time unit per frame.
Mp4Track PcmTrack(const char (&tag)[5], uint32_t channels, uint32_t bits, uint32_t rateHz,
                  std::vector<uint32_t> framesPerChunk) {
  Mp4Track track;
  track.handlerType = FourCC("soun");
  track.codecTag = FourCC(tag);
  track.widthOrChannels = channels;
  track.bitsPerSample = bits;
  track.heightOrSampleRate = rateHz << 16;
  track.sampleRateHz = rateHz;
  track.timescale = rateHz;
  uint64_t offset = 4096;
  for (uint32_t frames : framesPerChunk) {
    track.chunks.push_back(ChunkEntry{offset, frames, 1});
    track.sampleCount += frames;
    offset += 1000000;
  }
  track.sampleSizes = {1};
  track.timeToSample = {TimeRun{track.sampleCount, 1}};
  track.sampleTimeTotal = track.sampleCount;
  return track;
}

std::vector<uint32_t> Deltas(const Mp4Track& track) {
  std::vector<uint32_t> deltas;
  for (const TimeRun& run : track.timeToSample) {
    EXPECT_EQ(run.count, 1u);
    deltas.push_back(run.delta);
  }
  return deltas;
}

std::vector<uint32_t> ChunkSamples(const Mp4Track& track) {
  std::vector<uint32_t> samples;
  for (const ChunkEntry& chunk : track.chunks) samples.push_back(chunk.samples);
  return samples;
}

class RegroupTest : public ::testing::Test {
 protected:
  TrackOutcome Uncompressed() { return RegroupUncompressedAudio(parser, track, scratch); }
  TrackOutcome Packets() { return RegroupAudioPackets(parser, track, scratch); }

  OwnedContext owned;
  OpenContext& parser = owned.context;
  Mp4Track track;
  TrackScratch scratch;
};

TEST_F(RegroupTest, PcmChunksBecomeBlocksOfAtMost8192Frames) {
  track = PcmTrack("sowt", 2, 16, 44100, {20000, 20000});
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{32768, 32768, 14464, 32768, 32768, 14464}));
  EXPECT_EQ(Deltas(track), (std::vector<uint32_t>{8192, 8192, 3616, 8192, 8192, 3616}));
  EXPECT_EQ(ChunkSamples(track), (std::vector<uint32_t>{3, 3}));
  EXPECT_EQ(track.sampleCount, 6u);
  EXPECT_EQ(track.timescale, 44100u);
  EXPECT_EQ(track.sampleTimeTotal, 40000u);
  EXPECT_EQ(track.chunks[1].offset, 1004096u);  // offsets stay
}

TEST_F(RegroupTest, FrameSizeFromTheVersionOneEntryOrTheFields) {
  track = PcmTrack("sowt", 2, 16, 48000, {100});
  scratch.bytesPerFrame = 6;
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, std::vector<uint32_t>{600});

  track = PcmTrack("ulaw", 1, 8, 8000, {10000});
  scratch = TrackScratch();
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{8192, 1808}));

  track = PcmTrack("raw ", 1, 12, 8000, {10});  // 12 bits: 1 byte, truncated
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, std::vector<uint32_t>{10});
}

TEST_F(RegroupTest, EmptyChunksAndChunksWithoutRunsGetNoBlocks) {
  track = PcmTrack("raw ", 1, 8, 22050, {0, 8192, 0, 1});
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(ChunkSamples(track), (std::vector<uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{8192, 1}));
  EXPECT_EQ(track.sampleCount, 2u);
}

TEST_F(RegroupTest, TimesMoveToTheRate) {
  // A media timescale twice the rate, two units per frame, and an edit that
  // starts 2048 units (1024 frames) into the media.
  track = PcmTrack("sowt", 2, 16, 44100, {20000});
  track.timescale = 88200;
  track.timeToSample = {TimeRun{20000, 2}};
  track.sampleTimeTotal = 40000;
  track.editOffset = -2048;
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.timescale, 44100u);
  EXPECT_EQ(track.sampleTimeTotal, 20000u);
  EXPECT_EQ(track.editOffset, -1024);

  // The usual table, one unit per frame, keeps its values.
  track = PcmTrack("sowt", 2, 16, 44100, {20000});
  track.editOffset = 500;
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleTimeTotal, 20000u);
  EXPECT_EQ(track.editOffset, 500);
}

TEST_F(RegroupTest, UnplayablePcmIsDropped) {
  track = PcmTrack("sowt", 2, 16, 0, {100});  // integer rate 0
  EXPECT_EQ(Uncompressed(), TrackOutcome::Dropped);
  track = PcmTrack("sowt", 0, 16, 44100, {100});  // no channels: 0 bytes per frame
  EXPECT_EQ(Uncompressed(), TrackOutcome::Dropped);
  track = PcmTrack("raw ", 1, 4, 44100, {100});  // half a byte per frame
  EXPECT_EQ(Uncompressed(), TrackOutcome::Dropped);
  track = PcmTrack("sowt", 2, 16, 44100, {100});
  scratch.bytesPerFrame = 1000000;  // blocks larger than a sample size can say
  EXPECT_EQ(Uncompressed(), TrackOutcome::Dropped);
}

TEST_F(RegroupTest, FramesAreBoundedByTheSampleCount) {
  // Chunks claiming four billion frames each in a track of 10000 samples.
  track = PcmTrack("raw ", 1, 8, 8000, {4000000000u, 4000000000u});
  track.sampleCount = 10000;
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{8192, 1808}));
  EXPECT_EQ(ChunkSamples(track), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(track.sampleTimeTotal, 10000u);
}

TEST_F(RegroupTest, FramesAreBoundedByTheFile) {
  // Two chunks of 20000 16-bit stereo frames at 4096 and 1004096, in a file
  // that ends 10000 frames into the first chunk: only those frames remain.
  const uint64_t fileEnd = 4096 + 10000 * 4;
  const hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(Bytes(fileEnd, 0));
  ASSERT_TRUE(parser.cursor.AttachSource(source.Get()));
  track = PcmTrack("sowt", 2, 16, 44100, {20000, 20000});
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{32768, 7232}));
  EXPECT_EQ(ChunkSamples(track), (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(track.sampleTimeTotal, 10000u);
}

TEST_F(RegroupTest, PacketsAreCountedInFramesWithinTheSampleCount) {
  // Two chunks claiming four billion packets of 17640 bytes each in a track
  // of 10 samples: the 10 packets are 44100 16-bit stereo frames.
  track = PcmTrack("sowt", 2, 16, 44100, {4000000000u, 4000000000u});
  track.sampleCount = 10;
  track.sampleSizes = {17640};
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes.size(), 6u);
  EXPECT_EQ(ChunkSamples(track), (std::vector<uint32_t>{6, 0}));
  EXPECT_EQ(track.sampleTimeTotal, 44100u);
}

TEST_F(RegroupTest, MuLawFramesAreOneBytePerChannel) {
  // Whatever the sample size field or a version 1 frame size says.
  track = PcmTrack("ulaw", 2, 16, 8000, {1000});
  scratch.bytesPerFrame = 4;
  ASSERT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, std::vector<uint32_t>{2000});
}

TEST_F(RegroupTest, OtherCodecsAreLeftAlone) {
  track = PcmTrack("mp4a", 2, 16, 44100, {20000});
  const Mp4Track before = track;
  EXPECT_EQ(Uncompressed(), TrackOutcome::Kept);
  EXPECT_EQ(Packets(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleSizes, before.sampleSizes);
  EXPECT_EQ(track.timescale, before.timescale);
  EXPECT_EQ(track.chunks[0].samples, 20000u);
}

TEST_F(RegroupTest, PacketisedAudioBecomesOneSamplePerPacket) {
  // Bytes per packet count one channel; bytes per frame, when given, is the
  // whole packet.
  struct Case {
    uint32_t channels;
    uint32_t bytesPerFrame;
    uint32_t packetSize;
  };
  const Case cases[] = {{1, 0, 1024}, {2, 0, 2048}, {2, 370, 370}};
  for (uint32_t tag : {FourCC("QDM2"), FourCC("Qmp3")}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << tag << ", " << c.channels << " channels, " << c.bytesPerFrame);
      track = Mp4Track();
      track.codecTag = tag;
      track.widthOrChannels = c.channels;
      track.sampleCount = 2048 * 10 + 100;
      track.sampleSizes = {1};
      track.timeToSample = {TimeRun{track.sampleCount, 1}};
      scratch = TrackScratch();
      scratch.samplesPerPacket = 2048;
      scratch.bytesPerPacket = 1024;
      scratch.bytesPerFrame = c.bytesPerFrame;
      scratch.chunkRuns = {ChunkRun{1, 4096, 1}, ChunkRun{3, 2148, 1}};
      ASSERT_EQ(Packets(), TrackOutcome::Kept);
      EXPECT_EQ(scratch.chunkRuns[0].samplesPerChunk, 2u);
      EXPECT_EQ(scratch.chunkRuns[1].samplesPerChunk, 1u);
      EXPECT_EQ(track.sampleCount, 10u);
      EXPECT_EQ(track.sampleSizes, std::vector<uint32_t>{c.packetSize});
      ASSERT_EQ(track.timeToSample.size(), 1u);
      EXPECT_EQ(track.timeToSample[0].count, 10u);
      EXPECT_EQ(track.timeToSample[0].delta, 2048u);
    }
  }
}

TEST_F(RegroupTest, PacketRegroupingNeedsVersionOneValuesAndUnitSizes) {
  auto qdm2 = [this](uint32_t samplesPerPacket, uint32_t bytesPerPacket, uint32_t firstSize) {
    track = Mp4Track();
    track.codecTag = FourCC("QDM2");
    track.sampleCount = 4096;
    track.sampleSizes = {firstSize, 7};
    track.timeToSample = {TimeRun{4096, 1}};
    scratch.samplesPerPacket = samplesPerPacket;
    scratch.bytesPerPacket = bytesPerPacket;
  };
  const uint32_t cases[][3] = {{0, 1024, 1}, {2048, 0, 1}, {2048, 1024, 2}};
  for (const auto& c : cases) {
    qdm2(c[0], c[1], c[2]);
    ASSERT_EQ(Packets(), TrackOutcome::Kept);
    EXPECT_EQ(track.sampleCount, 4096u);
    EXPECT_EQ(track.sampleSizes.size(), 2u);
  }
  // A packet duration that a 32-bit delta cannot hold.
  qdm2(0x10000, 1024, 1);
  track.timeToSample = {TimeRun{4096, 0x10000}};
  EXPECT_EQ(Packets(), TrackOutcome::Dropped);
  // Packets of no bytes (no channels), or more than a sample size can say.
  qdm2(2048, 1024, 1);
  track.widthOrChannels = 0;
  EXPECT_EQ(Packets(), TrackOutcome::Dropped);
  qdm2(2048, 0x80000000u, 1);
  track.widthOrChannels = 2;
  EXPECT_EQ(Packets(), TrackOutcome::Dropped);
}

}  // namespace
}  // namespace mp4test
