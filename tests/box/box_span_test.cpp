/*
 * Checks the position arithmetic that keeps reads inside a box: where a span ends, how many bytes
 * are left from a cursor, whether a number of entries fits, and how a child is cut. Many cases sit
 * where plain 64-bit arithmetic would wrap; the results must stop at the top of the range, at zero
 * or at the parent's end instead.
 */
#include "box/box_span.h"

#include <gtest/gtest.h>

#include "tests/support/box_builder.h"

namespace mp4test {
namespace {

// A cursor over `size` zero bytes at `position`.
struct CursorAt {
  CursorAt(size_t size, uint64_t position) {
    cursor.AttachBuffer(ToByteBuffer(Zeros(size)));
    cursor.Seek(position);
  }
  ByteCursor cursor;
};

TEST(BoxSpan, OfStopsAtTheTopOfThePositionRange) {
  EXPECT_EQ(BoxSpan::Of(10, 5).end, 15u);
  EXPECT_EQ(BoxSpan::Of(10, UINT64_MAX - 10).end, UINT64_MAX);
  // A plain sum would wrap to 9, before the start.
  EXPECT_EQ(BoxSpan::Of(10, UINT64_MAX).end, UINT64_MAX);
  EXPECT_EQ(BoxSpan::Of(10, 5).Size(), 5u);
  // Braces set the ends directly, so they can be reversed; the size is then 0, not a huge wrapped
  // difference.
  EXPECT_EQ((BoxSpan{20, 10}).Size(), 0u);
}

TEST(BoxSpan, BytesLeftCountFromTheCursorAndNeverGoBelowZero) {
  const BoxSpan span{4, 20};
  struct Case {
    uint64_t position;
    uint64_t left;
  };
  // At position 0 the count is 20, not 16: it runs from the cursor, even before the span's start.
  const Case cases[] = {{0, 20}, {4, 16}, {19, 1}, {20, 0}, {30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    CursorAt at(40, c.position);
    EXPECT_EQ(span.BytesLeft(at.cursor), c.left);
  }
}

TEST(BoxSpan, HoldsComparesACountWithoutMultiplying) {
  const BoxSpan span{0, 24};
  CursorAt at(40, 8);  // 16 bytes left
  struct Case {
    uint64_t count;
    uint64_t entrySize;
    bool holds;
  };
  // The product of 2^62 and 4 wraps to 0, which would seem to fit in the 16 bytes left.
  const Case cases[] = {
      {4, 4, true},   {5, 4, false}, {2, 8, true},          {3, 8, false}, {0, 12, true},
      {16, 1, true},  {17, 1, false},
      {UINT64_MAX, 1, false},
      {uint64_t{1} << 62, 4, false},  // 2^64 when multiplied
      {1, 17, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " x " + std::to_string(c.entrySize));
    EXPECT_EQ(span.Holds(at.cursor, c.count, c.entrySize), c.holds);
  }
}

TEST(BoxSpan, AChildIsCutAtTheParentsEnd) {
  const BoxSpan parent{0, 30};
  struct Case {
    uint64_t position;
    uint64_t payloadSize;
    uint64_t end;
  };
  const Case cases[] = {
      {10, 5, 15},           // inside
      {10, 20, 30},          // exactly to the end
      {10, 100, 30},         // claims past the end
      {10, UINT64_MAX, 30},  // claims past the position range
      {35, 4, 35},           // the cursor past the end: nothing is left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.position) + " + " + std::to_string(c.payloadSize));
    CursorAt at(40, c.position);
    const BoxSpan child = parent.Child(at.cursor, c.payloadSize);
    EXPECT_EQ(child.start, c.position);
    // For the cursor at 35 the end equals the start, so the child is empty rather than reversed.
    EXPECT_EQ(child.end, c.end);
  }
}

}  // namespace
}  // namespace mp4test
