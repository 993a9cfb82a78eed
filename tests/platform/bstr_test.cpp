// BSTR layout: a 32-bit byte length before the text and a zero unit after it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/oleauto.h"

namespace {

uint32_t PrefixOf(BSTR text) {
  uint32_t prefix;
  // Reads the four bytes in front of the text, so the BSTR must not be null.
  std::memcpy(&prefix, reinterpret_cast<const unsigned char*>(text) - sizeof(prefix), sizeof(prefix));
  return prefix;
}

TEST(Bstr, HoldsTheByteLengthBeforeAndAZeroUnitAfterTheText) {
  const WCHAR text[] = WIDE("abc\0de");  // an embedded zero is kept
  // The explicit count of 6 carries the text past its embedded zero: 6 units, 12 bytes.
  BSTR value = SysAllocStringLen(text, 6);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(PrefixOf(value), 12u);
  EXPECT_EQ(SysStringLen(value), 6u);
  EXPECT_EQ(SysStringByteLen(value), 12u);
  EXPECT_EQ(std::memcmp(value, text, 12), 0);
  EXPECT_EQ(value[6], 0);
  SysFreeString(value);
}

TEST(Bstr, WithoutTextAllocatesTheUnitsAndTheTerminator) {
  BSTR value = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(SysStringLen(value), 4u);
  // Fills exactly the four counted units; the terminator behind them was set by the allocation and
  // must survive.
  for (int i = 0; i < 4; ++i) value[i] = u'x';
  EXPECT_EQ(value[4], 0);
  SysFreeString(value);

  BSTR empty = SysAllocStringLen(nullptr, 0);
  // An empty string is still an allocation, distinct from null, and must be freed.
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], 0);
  SysFreeString(empty);
}

TEST(Bstr, RefusesALengthWhoseByteCountOverflowsThePrefix) {
  // 0x80000000 units would take 2^32 bytes, which wraps to 0 in the 32-bit prefix; 0xFFFFFFFF
  // units would wrap to 0xFFFFFFFE.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

}  // namespace
