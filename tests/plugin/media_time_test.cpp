// The conversion of media units to nanoseconds and its ends of range.
#include "plugin/media_time.h"

#include <gtest/gtest.h>

namespace mp4test {
namespace {

TEST(MediaToNsTest, AddsTheTwoTruncatedTerms) {
  EXPECT_EQ(MediaToNs(0, 48000, 48000), 1000000000);
  EXPECT_EQ(MediaToNs(-1024, 0, 48000), -21333333);
  // Each term is truncated toward zero on its own: -21333333.33 + 42666666.67.
  EXPECT_EQ(MediaToNs(-1024, 2048, 48000), -21333333 + 42666666);
  EXPECT_EQ(MediaToNs(1, 1, 3), 333333333 + 333333333);
  EXPECT_EQ(UnitsToNs(-1, 3), -333333333);
}

TEST(MediaToNsTest, ATimescaleOfZeroCarriesNoTime) {
  EXPECT_EQ(MediaToNs(5, 7, 0), 0);
  EXPECT_EQ(UnitsToNs(1024, 0), 0);
}

TEST(MediaToNsTest, HugeValuesStopAtTheEndsOfTheRange) {
  EXPECT_EQ(UnitsToNs(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(UnitsToNs(INT64_MIN, 1), INT64_MIN);
  EXPECT_EQ(MediaToNs(INT64_MAX, INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(MediaToNs(INT64_MIN, 0, 1), INT64_MIN);
  EXPECT_EQ(MediaToNs(0, INT64_MIN, 1), -INT64_MAX);
}

}  // namespace
}  // namespace mp4test
