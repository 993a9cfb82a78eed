// The chunk walker against its chunks expanded to one chunk per sample, at
// every sample and one past the last: the chunk, its first sample, and
// whether the step to the sample moved to another chunk.
#include "plugin/chunk_walker.h"

#include <gtest/gtest.h>

#include "tests/plugin/expanded_table.h"

namespace mp4test {
namespace {

struct ChunkCase {
  const char* name;
  std::vector<ChunkEntry> chunks;
};

// The middle number is the chunk's sample count. In the case with empty chunks in every place,
// samples 0 and 1 lie in entry 1, and samples 2 to 4 lie in entry 4, whose first sample is 2.
const ChunkCase kChunkCases[] = {
    {"no chunks", {}},
    {"one chunk", {{100, 3, 1}}},
    {"chunks of one sample", {{10, 1, 1}, {20, 1, 2}, {30, 1, 1}}},
    {"chunks of no samples first, between and last",
     {{5, 0, 1}, {100, 2, 1}, {150, 0, 2}, {160, 0, 2}, {200, 3, 2}, {300, 0, 1}}},
    {"only chunks of no samples", {{1, 0, 1}, {2, 0, 1}}},
};

void ExpectOnSample(const ChunkWalker& walker, const std::vector<ChunkEntry>& chunks,
                    const std::vector<HeldBy>& held, uint32_t n) {
  // A fatal check leaves this function at once, so Chunk is not asked of a walker that stands past
  // the last chunk.
  ASSERT_TRUE(walker.Holds(chunks));
  EXPECT_EQ(walker.index, held[n].entry);
  EXPECT_EQ(walker.firstSample, held[n].firstSample);
  EXPECT_EQ(walker.Chunk(chunks).offset, chunks[held[n].entry].offset);
  EXPECT_EQ(walker.Chunk(chunks).descriptionIndex, chunks[held[n].entry].descriptionIndex);
}

TEST(ChunkWalkerTest, SteppingSampleBySampleFollowsTheExpandedChunks) {
  for (const ChunkCase& c : kChunkCases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeldBy> held = ExpandTable(c.chunks, &ChunkEntry::samples);
    const uint32_t samples = static_cast<uint32_t>(held.size());
    ChunkWalker walker;
    for (uint32_t n = 0; n < samples; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      // The index has to be read before the move. A fresh walker stands at 0, so where the first
      // chunk is empty, sample 0 already counts as a move.
      const uint32_t before = walker.index;
      EXPECT_EQ(walker.MoveTo(c.chunks, n), held[n].entry != before);
      ExpectOnSample(walker, c.chunks, held, n);
    }
    // One past the last sample, every chunk left behind is passed.
    EXPECT_EQ(walker.MoveTo(c.chunks, samples), !c.chunks.empty());
    EXPECT_FALSE(walker.Holds(c.chunks));
    // Trailing chunks of no samples are passed too: the case with six chunks ends at index 6 with
    // first sample 5.
    EXPECT_EQ(walker.index, c.chunks.size());
    EXPECT_EQ(walker.firstSample, samples);
  }
}

TEST(ChunkWalkerTest, PlacedAfreshOnEverySampleItStandsInTheChunkThatHoldsIt) {
  for (const ChunkCase& c : kChunkCases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeldBy> held = ExpandTable(c.chunks, &ChunkEntry::samples);
    for (uint32_t n = 0; n < held.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      // A new walker has to cover the whole distance in one call, for example from entry 0
      // straight to entry 4.
      ChunkWalker walker;
      EXPECT_EQ(walker.MoveTo(c.chunks, n), held[n].entry != 0);
      ExpectOnSample(walker, c.chunks, held, n);
    }
    ChunkWalker past;
    past.MoveTo(c.chunks, static_cast<uint32_t>(held.size()));
    EXPECT_FALSE(past.Holds(c.chunks));
  }
}

TEST(ChunkWalkerTest, MovingToItsOwnSampleAgainIsNoMove) {
  const std::vector<ChunkEntry> chunks = {{100, 2, 1}, {200, 2, 1}};
  ChunkWalker walker;
  // With two samples per chunk, sample 2 is the first of chunk 1 and sample 3 its second, so only
  // this call changes the index.
  EXPECT_TRUE(walker.MoveTo(chunks, 2));
  EXPECT_FALSE(walker.MoveTo(chunks, 2));
  EXPECT_FALSE(walker.MoveTo(chunks, 3));
  EXPECT_EQ(walker.index, 1u);
}

}  // namespace
}  // namespace mp4test
