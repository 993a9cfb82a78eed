// The composition offset walker against its runs expanded to one offset per
// sample, at every sample and one past the last; and a track without runs,
// whose offset is 0 throughout.
#include "plugin/composition_run_walker.h"

#include <gtest/gtest.h>

#include "tests/plugin/expanded_table.h"

namespace mp4test {
namespace {

// A table without runs is left out, because there the walker holds every sample and the check that
// it runs off the end would fail. In the case with empty runs, sample 0 has offset 2048 from entry
// 1, and samples 1 and 2 have offset 0 from entry 3.
const RunsCase kCompositionCases[] = {
    {"one run", {{4, 1024}}},
    {"runs of no samples first, between and last", {{0, 9}, {1, 2048}, {0, 1}, {2, 0}, {0, 3}}},
    {"negative offsets", {{1, Stored(-1024)}, {2, 512}, {1, Stored(-1)}}},
    {"only runs of no samples", {{0, 1}, {0, 2}}},
};

void ExpectOnSample(const CompositionRunWalker& walker, const std::vector<TimeRun>& runs,
                    const std::vector<HeldBy>& held, uint32_t n) {
  ASSERT_TRUE(walker.Holds(runs));
  EXPECT_EQ(walker.index, held[n].entry);
  EXPECT_EQ(walker.firstSample, held[n].firstSample);
  // The stored delta is read as a signed 32-bit number, so the bits 0xFFFFFC00 count as -1024.
  EXPECT_EQ(walker.Offset(runs), static_cast<int32_t>(runs[held[n].entry].delta));
}

TEST(CompositionRunWalkerTest, SteppedOrPlacedOnEverySampleItFollowsTheExpandedRuns) {
  for (const RunsCase& c : kCompositionCases) {
    SCOPED_TRACE(c.name);
    const std::vector<HeldBy> held = ExpandTable(c.runs, &TimeRun::count);
    const uint32_t samples = static_cast<uint32_t>(held.size());
    CompositionRunWalker stepped;
    for (uint32_t n = 0; n < samples; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      stepped.MoveTo(c.runs, n);
      ExpectOnSample(stepped, c.runs, held, n);
      // A new walker reaches sample n in one call, while the stepped one comes from the sample
      // before; both must end in the same state.
      CompositionRunWalker placed;
      placed.MoveTo(c.runs, n);
      ExpectOnSample(placed, c.runs, held, n);
    }
    stepped.MoveTo(c.runs, samples);
    EXPECT_FALSE(stepped.Holds(c.runs));
    EXPECT_EQ(stepped.index, c.runs.size());
  }
}

TEST(CompositionRunWalkerTest, WithoutRunsEverySampleHasOffsetZeroAndTheWalkNeverEnds) {
  const std::vector<TimeRun> none;
  CompositionRunWalker walker;
  // One walker goes through all these samples, up to the largest 32-bit number, with no run to
  // move on to.
  for (uint32_t n : {0u, 1u, 2u, 1000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(testing::Message() << "sample " << n);
    walker.MoveTo(none, n);
    EXPECT_TRUE(walker.Holds(none));
    EXPECT_EQ(walker.Offset(none), 0);
    EXPECT_EQ(walker.index, 0u);
  }
}

}  // namespace
}  // namespace mp4test
