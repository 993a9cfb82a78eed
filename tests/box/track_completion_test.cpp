/*
 * Checks how stsc runs become per-chunk sample counts and description indexes, which tables a
 * track cannot do without, and how both decide whether a track is kept, dropped or ends the parse.
 * The tests give MovieParser no bytes and fill its track and scratch by hand, so no box parsing
 * takes part. Chunks have to be in place before the runs are expanded, because the expansion
 * writes into existing entries. Small helpers then read one field of each chunk back as a vector
 * to compare.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "box/codec_handover.h"
#include "box/track_completion.h"
#include "tests/box/movie_parse.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the offsets are set: 1000, 2000 and so on. The other fields keep their defaults, and the
// cases count on those being 0 for chunks that no run covers.
std::vector<ChunkEntry> Chunks(size_t count) {
  std::vector<ChunkEntry> chunks(count);
  for (size_t i = 0; i < count; ++i) chunks[i].offset = 1000 * (i + 1);
  return chunks;
}

std::vector<uint32_t> SamplesPerChunk(const Mp4Track& track) {
  std::vector<uint32_t> samples;
  for (const ChunkEntry& chunk : track.chunks) samples.push_back(chunk.samples);
  return samples;
}

std::vector<uint32_t> DescriptionIndexes(const Mp4Track& track) {
  std::vector<uint32_t> indexes;
  for (const ChunkEntry& chunk : track.chunks) indexes.push_back(chunk.descriptionIndex);
  return indexes;
}

// Runs read as first chunk, samples per chunk, description index. The two expected vectors hold
// one value per chunk, so their length must equal chunkCount.
struct ExpansionCase {
  const char* name;
  std::vector<ChunkRun> runs;
  size_t chunkCount;
  std::vector<uint32_t> samples;
  std::vector<uint32_t> indexes;
};

// A run covers the chunks from its own first chunk up to, but not including, the next run's; the
// last run reaches the final chunk. With {1, 10, 1} and {3, 5, 1} over 4 chunks, the first covers
// 1 and 2 and the second 3 and 4, which gives 10, 10, 5, 5.
TEST(ExpandChunkRunsTest, RunsGiveEachChunkItsValues) {
  const ExpansionCase cases[] = {
      {"two runs", {{1, 10, 1}, {3, 5, 1}}, 4, {10, 10, 5, 5}, {1, 1, 1, 1}},
      {"first run after chunk 1", {{2, 4, 1}}, 3, {0, 4, 4}, {0, 1, 1}},
      {"one run", {{1, 7, 2}}, 3, {7, 7, 7}, {2, 2, 2}},
      {"equal first chunks", {{1, 9, 1}, {1, 3, 2}}, 2, {3, 3}, {2, 2}},
      // [1,5) then the empty range [5,3), then [3,6]: the later run wins on 3 and 4.
      {"a run going back", {{1, 10, 1}, {5, 7, 2}, {3, 4, 3}}, 6, {10, 10, 4, 4, 4, 4}, {1, 1, 3, 3, 3, 3}},
      {"overlapping ranges", {{3, 1, 1}, {5, 2, 2}, {1, 3, 3}, {4, 4, 4}}, 6, {3, 3, 3, 4, 4, 4}, {3, 3, 3, 4, 4, 4}},
      // The first run's own start may lie beyond the chunks when its range is empty.
      {"empty range from past the end", {{9, 1, 1}, {2, 6, 2}}, 3, {0, 6, 6}, {0, 2, 2}},
  };
  for (const ExpansionCase& c : cases) {
    SCOPED_TRACE(c.name);
    MovieParser movie(Bytes{});
    movie.track.chunks = Chunks(c.chunkCount);
    movie.scratch.chunkRuns = c.runs;
    EXPECT_TRUE(ExpandChunkRuns(movie.parser, movie.track, movie.scratch));
    EXPECT_EQ(SamplesPerChunk(movie.track), c.samples);
    EXPECT_EQ(DescriptionIndexes(movie.track), c.indexes);
    // Expansion must leave the offset that Chunks() gave the entry.
    EXPECT_EQ(movie.track.chunks[0].offset, 1000u);
  }
}

TEST(ExpandChunkRunsTest, InvalidFirstChunksFailTheParse) {
  const std::vector<std::vector<ChunkRun>> cases = {
      {{1, 10, 1}, {6, 5, 1}},  // the next run starts past the 4 chunks
      {{0, 10, 1}, {2, 5, 1}},  // chunk numbers start at 1
      {{0, 10, 1}},             // the last run starts before chunk 1
      {{5, 10, 1}},             // or after the last chunk
      {{1, 1, 1}, {16777217, 1, 1}},
  };
  for (const auto& runs : cases) {
    MovieParser movie(Bytes{});
    movie.track.chunks = Chunks(4);
    movie.scratch.chunkRuns = runs;
    EXPECT_FALSE(ExpandChunkRuns(movie.parser, movie.track, movie.scratch));
    // ElementsAre wants exactly this one message, so a failure reported twice would also break the
    // test.
    EXPECT_THAT(movie.Messages(), ElementsAre("MP4: invalid first_chunk in stsc."));
  }
}

// The rule as stated: each run in turn overwrites its range.
std::vector<uint32_t> ExpandOneRunAfterAnother(const std::vector<ChunkRun>& runs, size_t chunkCount) {
  // Chunks before the lowest first chunk are never written and stay 0, as the expansion under test
  // leaves them.
  std::vector<uint32_t> samples(chunkCount, 0);
  for (size_t r = 0; r < runs.size(); ++r) {
    // The end is exclusive and chunk numbers start at 1, hence chunkCount + 1 for the last run.
    // When the next run starts at or before this one, the loop below does nothing.
    const size_t to = r + 1 < runs.size() ? runs[r + 1].firstChunk : chunkCount + 1;
    // There is no range check here: callers must pass first chunks between 1 and chunkCount.
    for (size_t chunk = runs[r].firstChunk; chunk < to; ++chunk) samples[chunk - 1] = runs[r].samplesPerChunk;
  }
  return samples;
}

TEST(ExpandChunkRunsTest, AgreesWithRunByRunExpansionOnShuffledRuns) {
  // The fixed seed gives the same 200 rounds each time, so a reported round number can be
  // reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const size_t chunkCount = 1 + random() % 20;
    std::vector<ChunkRun> runs(1 + random() % 8);
    // First chunks stay within 1 to chunkCount, so each round is valid input and must succeed. The
    // sample count r + 1 differs for each run, so a wrong value tells which run was applied.
    for (size_t r = 0; r < runs.size(); ++r)
      runs[r] = {static_cast<uint32_t>(1 + random() % chunkCount), static_cast<uint32_t>(r + 1), 1};
    MovieParser movie(Bytes{});
    movie.track.chunks = Chunks(chunkCount);
    movie.scratch.chunkRuns = runs;
    ASSERT_TRUE(ExpandChunkRuns(movie.parser, movie.track, movie.scratch));
    EXPECT_EQ(SamplesPerChunk(movie.track), ExpandOneRunAfterAnother(runs, chunkCount)) << "round " << round;
  }
}

// A track with every table a track needs.
void FillUsableTrack(Mp4Track& track, TrackScratch& scratch) {
  track.codecTag = FourCC("avc1");
  track.timescale = 1000;
  // The numbers agree with each other: 2 chunks of 2 samples make 4, the count in the time run
  // too, and the single size stands for all of them.
  track.sampleCount = 4;
  track.sampleSizes = {10};
  track.chunks = Chunks(2);
  track.timeToSample = {{4, 40}};
  scratch.chunkRuns = {{1, 2, 1}};
}

TEST(CheckTrackTablesTest, EveryRequiredTableAndATimescale) {
  struct Case {
    const char* missing;
    void (*remove)(Mp4Track&, TrackScratch&);
  };
  const Case cases[] = {
      {"codec tag", [](Mp4Track& t, TrackScratch&) { t.codecTag = 0; }},
      {"timescale", [](Mp4Track& t, TrackScratch&) { t.timescale = 0; }},
      {"sample sizes", [](Mp4Track& t, TrackScratch&) { t.sampleSizes.clear(); }},
      {"chunks", [](Mp4Track& t, TrackScratch&) { t.chunks.clear(); }},
      {"chunk runs", [](Mp4Track&, TrackScratch& s) { s.chunkRuns.clear(); }},
      {"time-to-sample runs", [](Mp4Track& t, TrackScratch&) { t.timeToSample.clear(); }},
  };
  Mp4Track track;
  TrackScratch scratch;
  FillUsableTrack(track, scratch);
  // The complete track has to pass first; otherwise the failures below would not show that the
  // removed item caused them.
  EXPECT_TRUE(CheckTrackTables(track, scratch));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    Mp4Track without;
    TrackScratch withoutScratch;
    FillUsableTrack(without, withoutScratch);
    c.remove(without, withoutScratch);
    EXPECT_FALSE(CheckTrackTables(without, withoutScratch));
  }
}

TEST(CompleteTrackTest, KeepsAUsableTrackWithItsChunksExpanded) {
  MovieParser movie(Bytes{});
  FillUsableTrack(movie.track, movie.scratch);
  EXPECT_EQ(CompleteTrack(movie.parser, movie.track, movie.scratch), TrackOutcome::Kept);
  EXPECT_EQ(SamplesPerChunk(movie.track), (std::vector<uint32_t>{2, 2}));
  EXPECT_STREQ(movie.track.language, "und");  // no language from the media header
  EXPECT_THAT(movie.Messages(), IsEmpty());

  MovieParser withLanguage(Bytes{});
  FillUsableTrack(withLanguage.track, withLanguage.scratch);
  // Four bytes, so that the terminating zero is copied along with the three letters.
  std::memcpy(withLanguage.track.language, "jpn", 4);
  EXPECT_EQ(CompleteTrack(withLanguage.parser, withLanguage.track, withLanguage.scratch), TrackOutcome::Kept);
  EXPECT_STREQ(withLanguage.track.language, "jpn");
}

// A track that lacks something it needs is dropped without a message, whereas an invalid run is
// Fatal and leaves one.
TEST(CompleteTrackTest, DropsUnusableTracksAndFailsOnBadRuns) {
  MovieParser noTimescale(Bytes{});
  FillUsableTrack(noTimescale.track, noTimescale.scratch);
  noTimescale.track.timescale = 0;
  EXPECT_EQ(CompleteTrack(noTimescale.parser, noTimescale.track, noTimescale.scratch), TrackOutcome::Dropped);
  EXPECT_THAT(noTimescale.Messages(), IsEmpty());

  MovieParser badRuns(Bytes{});
  FillUsableTrack(badRuns.track, badRuns.scratch);
  // FillUsableTrack made 2 chunks, so a run starting at chunk 3 lies past the end.
  badRuns.scratch.chunkRuns = {{3, 2, 1}};
  EXPECT_EQ(CompleteTrack(badRuns.parser, badRuns.track, badRuns.scratch), TrackOutcome::Fatal);
  EXPECT_THAT(badRuns.Messages(), ElementsAre("MP4: invalid first_chunk in stsc."));
}

}  // namespace
}  // namespace mp4test
