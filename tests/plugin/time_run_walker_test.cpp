// The time-to-sample walker against its runs expanded to one delta and one
// decode time per sample, at every sample and one past the last, whether it
// steps from sample to sample or is placed on a sample afresh.
#include "plugin/time_run_walker.h"

#include <gtest/gtest.h>

#include "tests/plugin/expanded_table.h"

namespace mp4test {
namespace {

const RunsCase kTimeRunCases[] = {
    {"no runs", {}},
    {"one run", {{3, 10}}},
    {"runs of no samples first, between and last", {{0, 7}, {2, 10}, {0, 5}, {0, 6}, {3, 20}, {0, 9}}},
    {"only runs of no samples", {{0, 4}, {0, 5}}},
    {"single samples", {{1, 1}, {1, 2}, {1, 3}}},
    {"zero and negative deltas", {{2, 0}, {2, Stored(-300)}, {1, 40}}},
    {"deltas with the top bit set are signed", {{2, 0x80000000u}, {2, 0x7FFFFFFFu}}},
};

// Per sample: the run index and its first sample, the delta and the decode time.
struct ExpandedTimes {
  // One row per sample that some run holds, so runs with a count of 0 leave no trace here.
  std::vector<HeldBy> held;
  std::vector<int64_t> delta;
  std::vector<int64_t> decodeTime;
  int64_t total = 0;
};

// Works out the expected values with plain addition, one sample at a time. Each decode time is
// noted before its own delta is added: {2, 10}, {0, 5}, {3, 20} gives times 0, 10, 20, 40, 60 and
// a total of 80.
ExpandedTimes Expand(const std::vector<TimeRun>& runs) {
  ExpandedTimes expanded;
  expanded.held = ExpandTable(runs, &TimeRun::count);
  for (const HeldBy& row : expanded.held) {
    // Stored deltas are unsigned, so the cast brings back the sign: 0x80000000 counts as
    // -2147483648.
    expanded.delta.push_back(static_cast<int32_t>(runs[row.entry].delta));
    expanded.decodeTime.push_back(expanded.total);
    expanded.total += expanded.delta.back();
  }
  return expanded;
}

// Needs n below the number of expanded samples, since it indexes the rows with it. A failed
// ASSERT_TRUE leaves only this helper; the calling test goes on.
void ExpectOnSample(const TimeRunWalker& walker, const std::vector<TimeRun>& runs, const ExpandedTimes& expanded,
                    uint32_t n) {
  ASSERT_TRUE(walker.Holds(runs));
  EXPECT_EQ(walker.index, expanded.held[n].entry);
  EXPECT_EQ(walker.firstSample, expanded.held[n].firstSample);
  EXPECT_EQ(walker.Delta(runs), expanded.delta[n]);
}

TEST(TimeRunWalkerTest, SteppingSampleBySampleFollowsTheExpandedRuns) {
  for (const RunsCase& c : kTimeRunCases) {
    SCOPED_TRACE(c.name);
    const ExpandedTimes expanded = Expand(c.runs);
    const uint32_t samples = static_cast<uint32_t>(expanded.held.size());
    TimeRunWalker walker;
    int64_t spanned = 0;
    for (uint32_t n = 0; n < samples; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      // MoveTo returns just the time of the runs left behind by this move, so the sum is the
      // decode time of the current run's first sample.
      spanned += walker.MoveTo(c.runs, n);
      ExpectOnSample(walker, c.runs, expanded, n);
      EXPECT_EQ(spanned + (n - walker.firstSample) * walker.Delta(c.runs), expanded.decodeTime[n]);
    }
    // Past the last sample the runs have ended, whatever trails them.
    spanned += walker.MoveTo(c.runs, samples);
    EXPECT_FALSE(walker.Holds(c.runs));
    // Runs without samples at the end must be passed too, or the index would stop short of the run
    // count.
    EXPECT_EQ(walker.index, c.runs.size());
    EXPECT_EQ(walker.firstSample, samples);
    EXPECT_EQ(spanned, expanded.total);
  }
}

TEST(TimeRunWalkerTest, PlacedAfreshOnEverySampleItGivesTheRunAndTheDecodeTimeBefore) {
  for (const RunsCase& c : kTimeRunCases) {
    SCOPED_TRACE(c.name);
    const ExpandedTimes expanded = Expand(c.runs);
    const uint32_t samples = static_cast<uint32_t>(expanded.held.size());
    for (uint32_t n = 0; n < samples; ++n) {
      SCOPED_TRACE(testing::Message() << "sample " << n);
      TimeRunWalker walker;
      const int64_t spanned = walker.MoveTo(c.runs, n);
      ExpectOnSample(walker, c.runs, expanded, n);
      // A fresh walker reports whole runs only, so the time spent inside the current run is taken
      // off the expected decode time.
      EXPECT_EQ(spanned, expanded.decodeTime[n] - (n - expanded.held[n].firstSample) * expanded.delta[n]);
    }
    TimeRunWalker past;
    EXPECT_EQ(past.MoveTo(c.runs, samples), expanded.total);
    EXPECT_FALSE(past.Holds(c.runs));
  }
}

TEST(TimeRunWalkerTest, MovingToItsOwnSampleAgainChangesNothing) {
  const std::vector<TimeRun> runs = {{2, 10}, {0, 5}, {3, 20}};
  TimeRunWalker walker;
  // Sample 3 is the second of the last run; the runs before it span 2 * 10 + 0 * 5 = 20. The
  // second call leaves no run behind and so returns 0.
  EXPECT_EQ(walker.MoveTo(runs, 3), 20);
  EXPECT_EQ(walker.MoveTo(runs, 3), 0);
  EXPECT_EQ(walker.index, 2u);
  EXPECT_EQ(walker.firstSample, 2u);
}

TEST(TimeRunWalkerTest, ARunOfTheMostSamplesSpansItsTimeWithoutLoss) {
  const std::vector<TimeRun> runs = {{0xFFFFFFFFu, 0x7FFFFFFFu}, {1, 1}};
  TimeRunWalker walker;
  // The product (2^32 - 1) * (2^31 - 1) still fits a signed 64-bit integer. The second run ends at
  // sample 2^32, which 32 bits can't hold, so its end must not be computed in 32 bits.
  EXPECT_EQ(walker.MoveTo(runs, 0xFFFFFFFFu), 9223372030412324865);
  ASSERT_TRUE(walker.Holds(runs));
  EXPECT_EQ(walker.index, 1u);
  EXPECT_EQ(walker.Delta(runs), 1);
}

}  // namespace
}  // namespace mp4test
