// Seeking over tracks filled in directly: the target sample with and without
// composition offsets, the sync sample before it, edits, ends, and times
// beyond 32 bits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/frame_reader.h"
#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;

using SeekTest = PlaybackTest;

// The sample a frame of a uniform track came from, found by its bytes.
uint64_t SampleOf(const DeliveredFrame& frame, const Bytes& file, uint64_t firstOffset, uint32_t size) {
  // Tries each sample position in turn and returns the index of the first match, counted from
  // firstOffset; UINT64_MAX means that none matched.
  for (uint64_t offset = firstOffset; offset + size <= file.size(); offset += size)
    if (std::equal(frame.payload.begin(), frame.payload.end(), file.begin() + static_cast<ptrdiff_t>(offset)))
      return (offset - firstOffset) / size;
  return UINT64_MAX;
}

// Sync entries count samples from 0. The target is 3 s x 25 = 75, so the last entry not after it
// is 50, which starts at 50 / 25 = 2 s.
TEST_F(SeekTest, VideoRestartsAtTheSyncSampleBeforeTheTarget) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  AddTrack(UniformTrack(25, 250, 1, 8, 0));
  movie.tracks[0].syncSamples = {0, 50, 100};
  StartTracks();
  Seek(3000000000);  // T = 75
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 2000000000);
  EXPECT_TRUE(frame.sync);
  EXPECT_EQ(SampleOf(frame, file, 0, 8), 50u);
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_FALSE(frame.sync);  // sample 51
  EXPECT_EQ(frame.start, 2040000000);

  // Going back after two reads shows that a seek places the cursor anew rather than only moving it
  // forward.
  Seek(0);
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 0);
  EXPECT_EQ(SampleOf(frame, file, 0, 8), 0u);
}

TEST_F(SeekTest, AfterASeekTheSyncMarksGoOnFromTheSyncSample) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(25, 120, 1, 8, 0));
  movie.tracks[0].syncSamples = {0, 50, 100};
  StartTracks();
  Seek(2400000000);  // T = 60: sample 50
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 70u);
  // Samples 50 to 119 remain, 70 in all. Index 50 is sample 100, the next sync entry, so the
  // position in the sync table must have moved along with the sample.
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].sync, i == 0 || i == 50) << i;
}

// With no sync sample at or before the target, the restart lies after it: 100 ms is asked for and
// sample 10 starts at 400 ms.
TEST_F(SeekTest, ATargetBeforeTheFirstSyncSampleTakesTheFirstEntry) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  AddTrack(UniformTrack(25, 100, 1, 8, 0));
  movie.tracks[0].syncSamples = {10, 60};
  StartTracks();
  Seek(100000000);  // T = 2, before sample 10
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(SampleOf(frame, file, 0, 8), 10u);
  EXPECT_TRUE(frame.sync);
}

// Sample 46 starts at unit 47,104 and still covers the target, but is passed over. Sample 47
// starts at 48,128, which is 1.002666666 s.
TEST_F(SeekTest, AudioWithoutSyncTableRestartsAtTheFirstSampleAtOrAfterTheTarget) {
  const Bytes file = PatternBytes(200000);
  SetFile(file);
  AddTrack(UniformTrack(48000, 1000, 1024, 100, 0));
  StartTracks();
  Seek(1000000000);  // T = 48000: ceil(48000 / 1024) = 47
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 1002666666);
  EXPECT_EQ(SampleOf(frame, file, 0, 100), 47u);
  EXPECT_TRUE(frame.sync);

  // The added nanosecond makes up for truncation: 1,002,666,666 ns would convert back to unit
  // 48,127, one more gives 48,128. A target exactly on a sample's start must take that sample, not
  // the next.
  Seek(47 * 1024 * 1000000000ull / 48000 + 1);  // T lands exactly on sample 47
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(SampleOf(frame, file, 0, 100), 47u);
}

// Track 1 restarts at sample 20 of 40, which leaves the 20 frames counted below, while track 0 has
// ended at 1 s and must add none.
TEST_F(SeekTest, ATargetPastTheEndFinishesOnlyThatTrack) {
  SetFile(PatternBytes(8192));
  AddTrack(UniformTrack(1000, 10, 100, 10, 0));     // 1 s
  AddTrack(UniformTrack(1000, 40, 100, 10, 1000));  // 4 s
  StartTracks();
  Seek(2000000000);
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 20u);
  for (const DeliveredFrame& frame : frames) EXPECT_EQ(frame.track, 1u);
  EXPECT_EQ(frames[0].start, 2000000000);

  Seek(5000000000);
  EXPECT_TRUE(AtEnd());
}

TEST_F(SeekTest, AnEditDelayKeepsTheTrackAtItsFirstSample) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  AddTrack(UniformTrack(48000, 100, 1024, 10, 0));
  movie.tracks[0].editOffset = 48000;
  StartTracks();
  // Runs the cursor to the end first, so that the seek has to bring it back. The target is then
  // negative and must be compared as a signed value, or it would seem to lie past the end.
  ReadAll();
  Seek(0);  // T = -48000
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 1000000000);
  EXPECT_EQ(SampleOf(frame, file, 0, 10), 0u);
}

// The edit offset is subtracted from the target and added to the sample's time, so the two cancel:
// 300 - 200 gives 100 ms again.
TEST_F(SeekTest, ANegativeEditMovesTheTargetIntoTheMedia) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  AddTrack(UniformTrack(1000, 100, 10, 10, 0));
  movie.tracks[0].editOffset = -200;  // the track starts 200 ms into its media
  StartTracks();
  Seek(100000000);  // T = 100 + 200 = 300: sample 30, shown at 100 ms
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(SampleOf(frame, file, 0, 10), 30u);
  EXPECT_EQ(frame.start, 100000000);
}

// A sample must end strictly after the target: at 1536 sample 0 has just ended, so sample 1 is
// taken. At 2048 nothing is left. Time 0 takes sample 0 although it is not shown before 1024.
TEST_F(SeekTest, CompositionOffsetsPickTheFirstSampleEndingAfterTheTarget) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  Mp4Track track = UniformTrack(1000, 2, 512, 10, 0);
  track.compositionOffsets = {{2, 1024}};
  AddTrack(std::move(track));
  StartTracks();
  struct Case {
    uint64_t time;
    uint64_t sample;
  };
  // Sample 0 shows from 1024 to 1536, sample 1 from 1536 to 2048.
  const Case cases[] = {{0, 0}, {1500000000, 0}, {1535000000, 0}, {1536000000, 1}, {2047000000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Seek(c.time);
    DeliveredFrame frame;
    ASSERT_EQ(ReadOne(frame), S_OK);
    EXPECT_EQ(SampleOf(frame, file, 0, 10), c.sample);
  }
  Seek(2048000000);
  EXPECT_TRUE(AtEnd());
}

TEST_F(SeekTest, CompositionOffsetsWithRunsOfDifferentLengthsAndASyncTable) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  // I P B B P B B ... with decode delta 10 and offsets 20, 40, 0, 0, 40, 0, 0, ...
  Mp4Track track = UniformTrack(1000, 13, 10, 10, 0);
  // The empty run in the middle must add neither samples nor its delta of 500; otherwise the times
  // from sample 5 on would shift.
  track.timeToSample = {{5, 10}, {0, 500}, {8, 10}};
  track.compositionOffsets = {{1, 20}};
  for (int i = 0; i < 4; ++i) {
    track.compositionOffsets.push_back({1, 40});
    track.compositionOffsets.push_back({2, 0});
  }
  // Track 1 is the same without a sync table, so it shows the target itself.
  Mp4Track withoutSync = track;
  // Moved to its own bytes so that SampleOf can count from track x 2000. The copy is taken before
  // the sync table is set, which leaves this track without one.
  withoutSync.chunks[0].offset = 2000;
  track.syncSamples = {0, 7};
  AddTrack(std::move(track));
  AddTrack(std::move(withoutSync));
  StartTracks();
  // Presentation ends: s0 30, s1 60, s2 30, s3 40, s4 90, s5 60, s6 70, s7 120,
  // s8 90, s9 100, s10 150, s11 120, s12 130 (ms).
  struct Case {
    uint64_t ms;
    uint64_t target;  // the first sample ending after the target
    uint64_t sync;    // where the track with the sync table restarts
  };
  // Ends do not rise in decode order, so the first match in that order counts. At 30, sample 0 has
  // ended and sample 1, ending at 60, is taken. At 125, sample 7 has ended at 120, so the target
  // is 10 and the sync sample before it is 7.
  const Case cases[] = {{0, 0, 0}, {29, 0, 0}, {30, 1, 0}, {60, 4, 0}, {89, 4, 0}, {90, 7, 7}, {125, 10, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    Seek(c.ms * 1000000);
    uint64_t restart[2] = {UINT64_MAX, UINT64_MAX};
    // Frames of both tracks come mixed, so reading goes on until each has given its first one;
    // later frames of a track already seen are ignored.
    for (int i = 0; i < 16 && (restart[0] == UINT64_MAX || restart[1] == UINT64_MAX); ++i) {
      DeliveredFrame frame;
      ASSERT_EQ(ReadOne(frame), S_OK);
      if (restart[frame.track] == UINT64_MAX) restart[frame.track] = SampleOf(frame, file, frame.track * 2000, 10);
    }
    EXPECT_EQ(restart[0], c.sync);
    EXPECT_EQ(restart[1], c.target);
  }
  // 150 ms is the latest end, that of sample 10. With no target left, the sync table must not pull
  // track 0 back to sample 7.
  Seek(150000000);
  EXPECT_TRUE(AtEnd());
}

TEST_F(SeekTest, ASeekIntoASecondRunBeyond32BitsOfTimeKeepsEveryUnit) {
  const Bytes file = PatternBytes(5000100);
  SetFile(file);
  Mp4Track track = UniformTrack(48000, 5000010, 1024, 1, 0);
  track.timeToSample = {{5000000, 1024}, {10, 2048}};
  AddTrack(std::move(track));
  StartTracks();
  // Sample 5,000,004 decodes at 5,120,000,000 + 4 x 2048 units.
  const int64_t units = 5120000000ll + 4 * 2048;
  const int64_t start = 106666837333333;  // units x 10^9 / 48000, truncated
  // One nanosecond more undoes the truncation of start, so the target converts to exactly
  // 5,120,008,192 units. The first run alone spans 5,120,000,000, already beyond 32 bits.
  Seek(static_cast<uint64_t>(start) + 1);
  EXPECT_EQ(cursors[0].decodeTime, units);
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, start);
  // The length is converted by itself: 2048 units give 42,666,666 ns. Converting the end time and
  // subtracting start would give 42,666,667.
  EXPECT_EQ(frame.stop - frame.start, 42666666);
  EXPECT_EQ(frame.payload, Bytes{file[5000004]});
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.payload, Bytes{file[5000005]});
}

TEST_F(SeekTest, HugeCompositionRunsAreWalkedByStretchesNotSamples) {
  SetFile(PatternBytes(4096));
  // Size 0 lets four billion samples fit a 4096-byte file. The cursor is checked directly, without
  // reading a frame.
  Mp4Track track = UniformTrack(1000, 4000000000u, 1, 0, 0);
  track.timeToSample = {{4000000000u, 1}};
  track.compositionOffsets = {{3000000000u, 2}, {1000000000u, 1}};
  AddTrack(std::move(track));
  StartTracks();
  // At 3,500,000,000 ms: sample n ends at n + 1 + 1 beyond the first run.
  Seek(3500000000ull * 1000000);
  // Sample 3,499,999,998 ends exactly at the target, so the next one is taken. Its time is its
  // decode time plus the offset of 1.
  EXPECT_EQ(cursors[0].sampleIndex, 3499999999u);
  EXPECT_EQ(cursors[0].decodeTime, 3499999999);
  EXPECT_EQ(cursors[0].time, 3500000000ll * 1000000);
}

TEST_F(SeekTest, EmptyRunsAndChunksArePassedOver) {
  const Bytes file = PatternBytes(8192);
  SetFile(file);
  Mp4Track track = UniformTrack(1000, 6, 10, 10, 0);
  track.chunks = {{0, 0, 1}, {100, 2, 1}, {5000, 0, 1}, {1000, 4, 1}};
  track.timeToSample = {{0, 77}, {3, 10}, {0, 77}, {3, 10}};
  track.compositionOffsets = {{0, 5}, {6, 0}};
  AddTrack(std::move(track));
  StartTracks();
  Seek(40000000);  // sample 4: chunk at 1000, second sample in it
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 40000000);
  // Samples 0 and 1 lie in the chunk at 100 and samples 2 to 5 in the one at 1000, so sample 4
  // begins at 1000 + 2 x 10.
  EXPECT_EQ(frame.payload, Bytes(file.begin() + 1020, file.begin() + 1030));
}

TEST_F(SeekTest, ASeekDropsThePendingFrame) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 3, 10, 10, 0));
  StartTracks();
  hostkit::ComPtr<IHostFrame> parked;
  ASSERT_EQ(allocator->Allocate(0, 4, parked.Put()), S_OK);
  pending = parked.Get();
  // The fixture's raw pointer needs its own reference. Once parked lets go, that is the last one,
  // so LiveFrames reaches 0 only if the seek releases the frame as well as clearing the pointer.
  pending->AddRef();
  parked.Reset();
  Seek(0);
  EXPECT_EQ(pending, nullptr);
  EXPECT_EQ(allocator->LiveFrames(), 0);
  DeliveredFrame frame;
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.track, 0u);
}

TEST_F(SeekTest, TracksWithoutSamplesOrWithBrokenTablesAreFinishedBeforeAndAfterASeek) {
  SetFile(PatternBytes(4096));
  Mp4Track none;
  none.timescale = 1000;
  AddTrack(std::move(none));
  Mp4Track noChunks = UniformTrack(1000, 5, 10, 10, 0);
  noChunks.chunks.clear();
  AddTrack(std::move(noChunks));
  Mp4Track noRuns = UniformTrack(1000, 5, 10, 10, 0);
  noRuns.timeToSample.clear();
  AddTrack(std::move(noRuns));
  StartTracks();
  EXPECT_TRUE(AtEnd());
  Mp4Track badSync = UniformTrack(1000, 5, 10, 10, 0);
  badSync.syncSamples = {0xFFFFFFFFu};  // from an "stss" entry of 0
  AddTrack(std::move(badSync));
  // The cursors must be set up again to take in the fourth track.
  StartTracks();
  // No sync sample lies at or before the target, so the first entry is taken; it is far beyond the
  // five samples, which finishes the track.
  Seek(0);
  EXPECT_TRUE(AtEnd());
  // Finding these tracks finished must not touch the file's data, before or after the seek.
  EXPECT_EQ(source->DataReadCount(), 0u);
}

}  // namespace
}  // namespace mp4test
