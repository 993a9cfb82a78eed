// The cost of picking the next frame among many tracks: the cursor
// comparisons the frame order makes stay within a few times log2(tracks) per
// frame, plus a constant per track at the start and at each seek, where a
// look at every track for every frame would make tracks x frames.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

class FrameOrderCostTest : public PlaybackTest {
 protected:
  // `tracks` tracks of 4 to 11 samples of 3 bytes, on timescales that make
  // their times interleave and often tie, all read from one small file.
  void AddTracks(uint32_t tracks) {
    SetFile(PatternBytes(64));
    for (uint32_t t = 0; t < tracks; ++t) AddTrack(UniformTrack(1000 + 250 * (t % 5), 4 + t % 8, 40, 3, t % 16));
    StartTracks();
  }
  static double Log2(uint32_t tracks) { return std::ceil(std::log2(static_cast<double>(tracks))); }
};

TEST_F(FrameOrderCostTest, EveryFrameCostsLogarithmicallyManyComparisons) {
  for (uint32_t tracks : {1000u, 4000u, 8000u}) {
    SCOPED_TRACE(testing::Message() << tracks << " tracks");
    movie.tracks.Clear();
    const uint64_t before = cursors.ComparisonsForTesting();
    AddTracks(tracks);
    const uint64_t atStart = cursors.ComparisonsForTesting();
    // Ordering the tracks once costs fewer than two comparisons per track.
    EXPECT_LE(atStart - before, 2 * uint64_t{tracks});
    const std::vector<DeliveredFrame> frames = ReadAll();
    uint64_t expected = 0;
    for (const Mp4Track& track : movie.tracks) expected += track.sampleCount;
    ASSERT_EQ(frames.size(), expected);
    const double perFrame = static_cast<double>(cursors.ComparisonsForTesting() - atStart) / frames.size();
    // A cursor moved down the heap costs two comparisons a level.
    EXPECT_LE(perFrame, 2 * Log2(tracks));
    EXPECT_GT(perFrame, 1);  // the counter does count
  }
}

TEST_F(FrameOrderCostTest, ASeekReordersInLinearTime) {
  const uint32_t tracks = 4000;
  AddTracks(tracks);
  for (uint64_t time : {0ull, 60000000ull, 150000000ull, 10000000000ull}) {
    SCOPED_TRACE(time);
    const uint64_t before = cursors.ComparisonsForTesting();
    Seek(time);
    EXPECT_LE(cursors.ComparisonsForTesting() - before, 2 * uint64_t{tracks});
    DeliveredFrame frame;
    if (time < 10000000000ull) {
      ASSERT_EQ(ReadOne(frame), S_OK);
    }
  }
  // Beyond the end every track is finished and nothing is left to order.
  EXPECT_TRUE(AtEnd());
}

}  // namespace
}  // namespace mp4test
