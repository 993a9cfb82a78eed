// A track cursor placed on each sample afresh and one stepped there from the
// first sample agree with the track's tables expanded to one row per sample:
// times, position and the walkers' places; and both finish where a table
// ends early.
#include "plugin/track_cursor.h"

#include <gtest/gtest.h>

#include "plugin/media_time.h"
#include "tests/plugin/expanded_table.h"

namespace mp4test {
namespace {

struct CursorCase {
  const char* name;
  Mp4Track track;
};

// The timescale of 1000 makes one media unit one millisecond, so a delta of 40 is 40 ms in the
// expected nanosecond times. The tables are stored as given, even when they cover fewer samples
// than `sampleCount`; that is how the cases with short tables are made.
Mp4Track MakeTrack(uint32_t sampleCount, std::vector<uint32_t> sizes, std::vector<ChunkEntry> chunks,
                   std::vector<TimeRun> times, std::vector<TimeRun> offsets, int64_t editOffset = 0) {
  Mp4Track track;
  track.timescale = 1000;
  track.editOffset = editOffset;
  track.sampleCount = sampleCount;
  track.sampleSizes = std::move(sizes);
  track.chunks = std::move(chunks);
  track.timeToSample = std::move(times);
  track.compositionOffsets = std::move(offsets);
  return track;
}

// The zero-count entries matter because a walker must step over them and still count them in its
// index. In the second case sample 3 lies in chunk entry 3, first sample 3, at position 200, and
// in time run 3, first sample 2. Its decode time is 10 + 10 + 20 = 40, and its composition offset
// is -50.
std::vector<CursorCase> Cases() {
  return {
      {"one chunk and one run, one size for all", MakeTrack(4, {7}, {{100, 4, 1}}, {{4, 40}}, {})},
      {"several of each with entries of no samples",
       MakeTrack(7, {1, 2, 3, 4, 5, 6, 7}, {{0, 0, 1}, {100, 3, 1}, {150, 0, 1}, {200, 4, 2}},
                 {{0, 9}, {2, 10}, {0, 11}, {5, 20}, {0, 12}}, {{3, 100}, {0, 7}, {4, Stored(-50)}}, -30)},
      {"a sizes table shorter than the samples", MakeTrack(5, {3, 9}, {{10, 2, 1}, {40, 3, 1}}, {{5, 1}}, {})},
      {"chunks that end early", MakeTrack(6, {2}, {{10, 2, 1}, {30, 1, 1}}, {{6, 5}}, {})},
      {"time runs that end early", MakeTrack(6, {2}, {{10, 6, 1}}, {{2, 5}, {0, 3}, {1, 6}}, {})},
      {"composition runs that end early", MakeTrack(6, {2}, {{10, 6, 1}}, {{6, 5}}, {{4, 8}})},
      {"no samples", MakeTrack(0, {}, {}, {}, {})},
  };
}

// What the cursor holds on sample n, taken from the expanded tables.
struct ExpectedCursor {
  // Stays false from the first sample that a table does not reach: Expand stops there and leaves
  // the later rows as they were made.
  bool held = false;
  int64_t decodeTime = 0;
  int64_t time = 0;
  int64_t duration = 0;
  uint64_t position = 0;
  HeldBy chunk, timeRun, offsetRun;
};

std::vector<ExpectedCursor> Expand(const Mp4Track& track) {
  const std::vector<HeldBy> chunks = ExpandTable(track.chunks, &ChunkEntry::samples);
  const std::vector<HeldBy> times = ExpandTable(track.timeToSample, &TimeRun::count);
  const std::vector<HeldBy> offsets = ExpandTable(track.compositionOffsets, &TimeRun::count);
  // An empty composition table means the track has no offsets, while one that covers too few
  // samples ends the track early. The flag keeps the two apart.
  const bool hasOffsets = !track.compositionOffsets.empty();
  std::vector<ExpectedCursor> rows(track.sampleCount);
  int64_t decodeTime = 0;
  uint64_t position = 0;
  for (uint32_t n = 0; n < track.sampleCount; ++n) {
    ExpectedCursor& row = rows[n];
    row.held = n < chunks.size() && n < times.size() && (!hasOffsets || n < offsets.size());
    // In the case of time runs that end early, the runs cover 2 + 0 + 1 samples, so rows 0 to 2
    // are held and rows 3 to 5 are not.
    if (!row.held) break;
    row.chunk = chunks[n];
    row.timeRun = times[n];
    if (hasOffsets) row.offsetRun = offsets[n];
    // The position jumps to the chunk's offset on its first sample and otherwise grows by the
    // sizes before it: in the second case sample 3 is at 200 and, being 4 bytes long, puts sample
    // 4 at 204.
    if (n == row.chunk.firstSample) position = track.chunks[row.chunk.entry].offset;
    row.position = position;
    position += track.SampleSize(n);
    // The tables keep their values unsigned; the cast reads them back as signed 32-bit numbers,
    // without which an offset of -50 would become a huge positive one.
    const int64_t delta = static_cast<int32_t>(track.timeToSample[row.timeRun.entry].delta);
    const int64_t offset = hasOffsets ? static_cast<int32_t>(track.compositionOffsets[row.offsetRun.entry].delta) : 0;
    row.decodeTime = decodeTime;
    // The edit offset and the composition offset move the presentation time alone. The running
    // decode time adds up plain deltas, so an offset on one sample does not carry over to the
    // next.
    row.time = MediaToNs(track.editOffset, decodeTime + offset, track.timescale);
    row.duration = UnitsToNs(delta, track.timescale);
    decodeTime += delta;
  }
  return rows;
}

void ExpectCursor(const Mp4Track& track, const TrackCursor& cursor, const ExpectedCursor& row, uint32_t n) {
  // A cursor has finished when its sample index equals the sample count, so nothing else in it is
  // compared then.
  if (!row.held) {
    EXPECT_EQ(cursor.sampleIndex, track.sampleCount);
    return;
  }
  ASSERT_EQ(cursor.sampleIndex, n);
  EXPECT_EQ(cursor.decodeTime, row.decodeTime);
  EXPECT_EQ(cursor.time, row.time);
  EXPECT_EQ(cursor.duration, row.duration);
  EXPECT_EQ(cursor.position, row.position);
  EXPECT_EQ(cursor.chunk.index, row.chunk.entry);
  EXPECT_EQ(cursor.chunk.firstSample, row.chunk.firstSample);
  EXPECT_EQ(cursor.timeRun.index, row.timeRun.entry);
  EXPECT_EQ(cursor.timeRun.firstSample, row.timeRun.firstSample);
  EXPECT_EQ(cursor.offsetRun.index, row.offsetRun.entry);
  EXPECT_EQ(cursor.offsetRun.firstSample, row.offsetRun.firstSample);
}

TEST(TrackCursorTest, PlacedOrSteppedOnEverySampleItHoldsWhatTheExpandedTablesGive) {
  for (const CursorCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<ExpectedCursor> rows = Expand(c.track);
    TrackCursor stepped;
    PlaceCursor(c.track, 0, stepped);
    for (uint32_t n = 0; n < c.track.sampleCount; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      TrackCursor placed;
      PlaceCursor(c.track, n, placed);
      ExpectCursor(c.track, placed, rows[n], n);
      // The stepped cursor already stands on sample 0 before the loop. Once finished it is not
      // advanced again, but it is still compared with the remaining rows, which are not held
      // either.
      if (n > 0 && stepped.sampleIndex < c.track.sampleCount) AdvanceCursor(c.track, stepped);
      ExpectCursor(c.track, stepped, rows[n], n);
    }
    // Past the last sample both are finished.
    if (stepped.sampleIndex < c.track.sampleCount) AdvanceCursor(c.track, stepped);
    EXPECT_EQ(stepped.sampleIndex, c.track.sampleCount);
    TrackCursor placed;
    // With no samples the loop above never runs, so placing at the count and the stepped cursor's
    // check are the whole test for that case.
    PlaceCursor(c.track, c.track.sampleCount, placed);
    EXPECT_EQ(placed.sampleIndex, c.track.sampleCount);
  }
}

TEST(TrackCursorTest, PlacingLeavesTheSyncIndexAndDecoderEntryAlone) {
  const Mp4Track track = MakeTrack(3, {1}, {{0, 3, 1}}, {{3, 1}}, {});
  TrackCursor cursor;
  // Both fields get values of their own before the call, so a placement that overwrote them with
  // others would show.
  cursor.syncIndex = 2;
  cursor.decoderEntry = 3;
  PlaceCursor(track, 1, cursor);
  EXPECT_EQ(cursor.sampleIndex, 1u);
  EXPECT_EQ(cursor.syncIndex, 2u);
  EXPECT_EQ(cursor.decoderEntry, 3u);
}

}  // namespace
}  // namespace mp4test
