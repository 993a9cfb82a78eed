// Frame reading over tracks filled in directly: order across tracks, headers,
// sync marks, the table walk, host failures and the payload rewrite.
#include "plugin/frame_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;

// The range must lie inside bytes, since nothing here checks or clips it.
Bytes Slice(const Bytes& bytes, uint64_t offset, size_t length) {
  return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + length));
}

std::vector<uint32_t> TracksOf(const std::vector<DeliveredFrame>& frames) {
  std::vector<uint32_t> tracks;
  for (const DeliveredFrame& frame : frames) tracks.push_back(frame.track);
  return tracks;
}

std::vector<int64_t> StartsOf(const std::vector<DeliveredFrame>& frames) {
  std::vector<int64_t> starts;
  for (const DeliveredFrame& frame : frames) starts.push_back(frame.start);
  return starts;
}

using FrameReaderTest = PlaybackTest;

// Three samples of 40 units and 100 bytes, packed from offset 500 at 1000 units a second. Frame 2
// thus runs from 80 to 120 ms and holds bytes 700 to 799.
TEST_F(FrameReaderTest, FramesCarryTheirTimesSizesAndBytes) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 3, 40, 100, 500));
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].track, 0u);
    EXPECT_EQ(frames[i].flags, FrameFlagStart | FrameFlagStop);
    EXPECT_EQ(frames[i].start, static_cast<int64_t>(i) * 40000000);
    EXPECT_EQ(frames[i].stop, static_cast<int64_t>(i + 1) * 40000000);
    EXPECT_EQ(frames[i].payload, Slice(source->Data(), 500 + i * 100, 100));
    EXPECT_TRUE(frames[i].sync);
  }
  // A DeliveredFrame keeps no host frame alive, so a count above 0 means an unreleased reference.
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

// At 20 ms the tie goes to track 0 again, although track 1 gave the frame before: the index
// decides, not whose turn it is.
TEST_F(FrameReaderTest, EqualTimesGoToTheLowerTrackIndexFirst) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 2, 20, 10, 0));     // 0, 20 ms
  AddTrack(UniformTrack(1000, 3, 10, 10, 1000));  // 0, 10, 20 ms
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  EXPECT_THAT(TracksOf(frames), ElementsAre(0u, 1u, 1u, 0u, 1u));
  EXPECT_THAT(StartsOf(frames), ElementsAre(0, 0, 10000000, 20000000, 20000000));
}

// The delay puts track 0 at 15 and 25 ms, behind both frames of track 1 at 0 and 10 ms.
TEST_F(FrameReaderTest, TheEarliestTrackWinsWhateverItsIndex) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 2, 10, 10, 0));
  AddTrack(UniformTrack(1000, 2, 10, 10, 1000));
  movie.tracks[0].editOffset = 15;  // delayed by 15 ms
  StartTracks();
  EXPECT_THAT(TracksOf(ReadAll()), ElementsAre(1u, 1u, 0u, 0u));
}

// An offset of -1024 at 48000 units a second is -21333333.3 ns. The cursor keeps the negative time
// without its fraction and only the header is clamped, so later frames still count from the true
// start.
TEST_F(FrameReaderTest, ANegativeStartIsClampedToZeroInTheHeader) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(48000, 3, 1024, 10, 0));
  movie.tracks[0].editOffset = -1024;
  StartTracks();
  EXPECT_EQ(cursors[0].time, -21333333);
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].start, 0);
  // The stop is the clamped start plus the full duration; the unclamped stop would be 0.
  EXPECT_EQ(frames[0].stop, 21333333);
  EXPECT_EQ(frames[1].start, 0);  // -21333333 + 21333333
  EXPECT_EQ(frames[2].start, 21333333);
}

// A duration of 0 leaves out the stop flag, and as the time does not advance either, both frames
// start at 0.
TEST_F(FrameReaderTest, AZeroDurationGivesNoStopTime) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 2, 0, 10, 0));
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].flags, FrameFlagStart);
  EXPECT_EQ(frames[1].start, 0);
}

TEST_F(FrameReaderTest, SyncMarksFollowTheSyncTable) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(25, 40, 1, 10, 0));
  // Sync samples count from 0, so 30 marks frames[30], the 31st frame.
  movie.tracks[0].syncSamples = {0, 30};
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 40u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].sync, i == 0 || i == 30) << i;
}

TEST_F(FrameReaderTest, SyncPointIsCalledOnlyForSyncSamples) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(25, 3, 1, 10, 0));
  movie.tracks[0].syncSamples = {1};
  StartTracks();
  std::vector<uint32_t> calls;
  for (int i = 0; i < 3; ++i) {
    hostkit::ComPtr<IHostFrame> frame;
    // The position lives in the fixture's cursors, so a new view each round goes on with the next
    // sample.
    Playback playback = View();
    ASSERT_EQ(ReadFrame(playback, 0, frame.Put()), S_OK);
    calls.push_back(hostkit::HostFrame::From(frame.Get())->SyncPointCalls());
  }
  EXPECT_THAT(calls, ElementsAre(0u, 1u, 0u));
}

TEST_F(FrameReaderTest, ChunksAndRunsMoveTheCursorAndEmptyEntriesArePassedOver) {
  const Bytes file = PatternBytes(8192);
  SetFile(file);
  Mp4Track track = UniformTrack(1000, 6, 10, 0, 0);
  track.sampleSizes = {10, 20, 30, 40, 50, 60};
  // Chunks of 2, 0, 0, 3 and 1 samples; the empty ones point nowhere useful.
  track.chunks = {{100, 2, 1}, {7000, 0, 1}, {7500, 0, 1}, {1000, 3, 2}, {3000, 1, 1}};
  // Each run is a count and a duration. The 999 of an empty run would shift all later starts if it
  // were ever added.
  track.timeToSample = {{1, 10}, {0, 999}, {2, 20}, {0, 999}, {0, 999}, {3, 30}};
  movie.tracks.Append(std::move(track));
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 6u);
  // Offsets add up the sizes within a chunk and begin again at the next chunk: 1000, then 1000 +
  // 30, then 1030 + 40.
  const uint64_t offsets[] = {100, 110, 1000, 1030, 1070, 3000};
  const int64_t startsMs[] = {0, 10, 30, 50, 80, 110};
  const int64_t durationsMs[] = {10, 20, 20, 30, 30, 30};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].payload, Slice(file, offsets[i], 10 * (i + 1)));
    EXPECT_EQ(frames[i].start, startsMs[i] * 1000000);
    EXPECT_EQ(frames[i].stop - frames[i].start, durationsMs[i] * 1000000);
  }
}

TEST_F(FrameReaderTest, CompositionOffsetsShiftEachStart) {
  SetFile(PatternBytes(4096));
  Mp4Track track = UniformTrack(1000, 4, 10, 10, 0);
  // Decode times of 0, 10, 20 and 30 ms with offsets of 20, 0, 0 and -10 give 20, 10, 20 and 20.
  // The field is unsigned, so -10 is stored wrapped and must be read back as signed. Samples stay
  // in decode order even where a start goes back.
  track.compositionOffsets = {{1, 20}, {2, 0}, {1, static_cast<uint32_t>(-10)}};
  movie.tracks.Append(std::move(track));
  StartTracks();
  EXPECT_THAT(StartsOf(ReadAll()), ElementsAre(20000000, 10000000, 20000000, 20000000));
}

// Both tracks claim 10 samples, but each finishes without an error where its shorter table ends.
// Track 0 gives frames at 0, 10 and 20 ms and track 1 at 0 and 10 ms; the end of track 1 does not
// stop track 0.
TEST_F(FrameReaderTest, TablesThatEndEarlyFinishTheTrack) {
  SetFile(PatternBytes(4096));
  Mp4Track track = UniformTrack(1000, 10, 10, 10, 0);
  track.chunks = {{0, 3, 1}};  // holds only 3 samples
  AddTrack(std::move(track));
  Mp4Track short_runs = UniformTrack(1000, 10, 10, 10, 500);
  short_runs.timeToSample = {{2, 10}};  // times for 2 samples
  AddTrack(std::move(short_runs));
  StartTracks();
  EXPECT_THAT(TracksOf(ReadAll()), ElementsAre(0u, 1u, 0u, 1u, 0u));
}

// Times and durations both come out as 0 when there is no timescale to divide by, so the stop flag
// is missing too, but the frames are still delivered.
TEST_F(FrameReaderTest, ATimescaleOfZeroYieldsFramesAtTimeZero) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(0, 2, 10, 10, 0));
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].start, 0);
  EXPECT_EQ(frames[1].flags, FrameFlagStart);
}

TEST_F(FrameReaderTest, TheStartOffsetIsAddedToEveryChunkOffset) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  // The first sample lies at 1000 + 24 = 1024 and the second 16 bytes on, at 1040.
  movie.startOffset = 1000;
  readAheadEnd = 1000;
  AddTrack(UniformTrack(1000, 2, 10, 16, 24));
  StartTracks();
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].payload, Slice(file, 1024, 16));
  EXPECT_EQ(frames[1].payload, Slice(file, 1040, 16));
}

TEST_F(FrameReaderTest, SixteenBitRawAudioIsRewrittenToSignedLittleEndian) {
  struct Case {
    uint32_t codec;
    uint32_t bits;
    Bytes expected;
  };
  // As 16-bit raw audio these are unsigned big-endian values. 0x8000, the midpoint, becomes 0 (00
  // 00), and 0x7FFF, one below it, becomes -1 (FF FF).
  const Bytes stored = {0x80, 0x00, 0x7F, 0xFF, 0x00};
  const Case cases[] = {
      {FourCC("raw "), 16, {0x00, 0x00, 0xFF, 0xFF, 0x00}},  // the odd last byte stays
      {FourCC("raw "), 8, stored},
      {FourCC("sowt"), 16, stored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.codec << " " << std::dec << c.bits);
    movie.tracks.Clear();
    SetFile(Cat({Zeros(16), stored}));
    Mp4Track track = UniformTrack(8000, 1, 1, 5, 16);
    track.handlerType = FourCC("soun");
    track.codecTag = c.codec;
    track.bitsPerSample = c.bits;
    AddTrack(std::move(track));
    StartTracks();
    const std::vector<DeliveredFrame> frames = ReadAll();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, c.expected);
  }
}

TEST_F(FrameReaderTest, AShortReadFailsAndTheSameSampleIsReadNextTime) {
  const Bytes file = PatternBytes(4096);
  SetFile(file);
  AddTrack(UniformTrack(1000, 2, 10, 120, 200));
  StartTracks();
  // One read now yields at most 100 of the 120 bytes. The reader does not ask for the rest: it
  // fails, releases the frame and stays on the sample.
  source->SetMaxChunk(100);
  DeliveredFrame frame;
  EXPECT_EQ(ReadOne(frame), E_FAIL);
  EXPECT_EQ(allocator->LiveFrames(), 0);
  source->SetMaxChunk(UINT32_MAX);
  ASSERT_EQ(ReadOne(frame), S_OK);
  EXPECT_EQ(frame.start, 0);
  EXPECT_EQ(frame.payload, Slice(file, 200, 120));
}

TEST_F(FrameReaderTest, HostFailuresAreReturnedAndLeaveTheCursorInPlace) {
  // Differs from E_FAIL, so a reader that returned a code of its own would be noticed.
  const HRESULT kFailure = static_cast<HRESULT>(0x80070015u);
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    movie.tracks.Clear();
    allocator = RecordingAllocator::Create();
    SetFile(PatternBytes(4096));
    AddTrack(UniformTrack(1000, 2, 10, 100, 0));
    StartTracks();
    // Each round breaks one host call: the frame's allocation, the access to its storage, or the
    // source read.
    if (which == 0) allocator->FailAllocation(1, kFailure);
    if (which == 1) allocator->FailGetData(kFailure);
    if (which == 2) source->FailRead(1, kFailure);
    DeliveredFrame frame;
    EXPECT_EQ(ReadOne(frame), kFailure);
    // In the last two rounds the frame already exists when the call fails, so it has to be
    // released on the way out.
    EXPECT_EQ(allocator->LiveFrames(), 0);
    if (which == 1) {
      EXPECT_EQ(source->DataReadCount(), 0u);  // nothing is read without storage
    }
    allocator->FailGetData(S_OK);
    allocator->FailAllocation(0, S_OK);
    source->FailRead(0, S_OK);
    ASSERT_EQ(ReadOne(frame), S_OK);
    EXPECT_EQ(frame.start, 0);
  }
}

// Hints begin at the first multiple of 8192 at or after the end of the last read, so 1000 rounds
// up to 8192.
TEST_F(FrameReaderTest, SkipHintsAnnounceWholeBlocksOfShortGaps) {
  SetFile(PatternBytes(901000));
  Mp4Track track = UniformTrack(1000, 3, 10, 0, 0);
  track.sampleSizes = {1000, 100, 100};
  track.chunks = {{0, 1, 1}, {20000, 1, 1}, {900000, 1, 1}};
  AddTrack(std::move(track));
  StartTracks();
  ReadAll();
  std::vector<uint64_t> hints;
  std::vector<uint64_t> reads;
  for (const ReadCall& call : source->Calls()) (call.skipHint ? hints : reads).push_back(call.position);
  EXPECT_THAT(reads, ElementsAre(0u, 20000u, 900000u));
  // After the read ending at 1000: the block at 8192 ends before 20000, the
  // one at 16384 would not; the gap to 900000 is too wide for hints.
  EXPECT_THAT(hints, ElementsAre(8192u));
}

// The first read ends exactly on a boundary, so the block at 8192 itself is hinted. The block at
// 24576 ends at 32768, before the read at 40000; the next would end at 40960, past it, and gets no
// hint.
TEST_F(FrameReaderTest, SkipHintsCoverEveryBlockUpToTheRead) {
  SetFile(PatternBytes(70000));
  Mp4Track track = UniformTrack(1000, 2, 10, 0, 0);
  track.sampleSizes = {8192, 10};
  track.chunks = {{0, 1, 1}, {40000, 1, 1}};
  AddTrack(std::move(track));
  StartTracks();
  ReadAll();
  std::vector<uint64_t> hints;
  for (const ReadCall& call : source->Calls())
    if (call.skipHint) hints.push_back(call.position);
  EXPECT_THAT(hints, ElementsAre(8192u, 16384u, 24576u));
}

TEST_F(FrameReaderTest, AtTheEndTheResultIsSFalseAndTheOutValueUntouched) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 1, 10, 10, 0));
  StartTracks();
  ReadAll();
  // A made-up address, compared but never dereferenced. It sits in a raw pointer because a ComPtr
  // would release it.
  IHostFrame* untouched = reinterpret_cast<IHostFrame*>(uintptr_t{0x1234});
  Playback playback = View();
  EXPECT_EQ(ReadFrame(playback, 0, &untouched), S_FALSE);
  EXPECT_EQ(untouched, reinterpret_cast<IHostFrame*>(uintptr_t{0x1234}));
}

TEST_F(FrameReaderTest, TheContextReachesTheAllocator) {
  SetFile(PatternBytes(4096));
  AddTrack(UniformTrack(1000, 1, 10, 10, 0));
  StartTracks();
  hostkit::ComPtr<IHostFrame> frame;
  Playback playback = View();
  ASSERT_EQ(ReadFrame(playback, 0xC0FFEE, frame.Put()), S_OK);
  EXPECT_EQ(hostkit::HostFrame::From(frame.Get())->Context(), uintptr_t{0xC0FFEE});
  // The length is checked as the host frame reports it and as the header itself carries it.
  EXPECT_EQ(hostkit::HostFrame::From(frame.Get())->HeaderLength(), 64u);
  EXPECT_EQ(hostkit::HostFrame::From(frame.Get())->Header().headerLength, 64u);
}

}  // namespace
}  // namespace mp4test
