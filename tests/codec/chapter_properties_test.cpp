/*
 * Checks what ReadChapterProperty returns for a chapter's start, display count and name, and how
 * it fails on null pointers, unknown keys and an occupied VARIANT. Tests build a ChapterRecord
 * with Record and read into a VARIANT emptied by VariantInit, because the setters refuse one that
 * holds another type. A returned name is a BSTR to be released with VariantClear, while numbers
 * own nothing and can simply be reset with VariantInit.
 */
#include "codec/chapter_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/oleauto.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

ChapterRecord Record(uint64_t start, std::string_view title) {
  ChapterRecord record;
  record.start = start;
  record.title = SharedBytesRef::Adopt(SharedBytesCreateCopy(title.data(), static_cast<uint32_t>(title.size())));
  return record;
}

TEST(ChapterPropertyTest, StartCountAndName) {
  const ChapterRecord chapter = Record(600000000, "Caf\xC3\xA9");
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&chapter, WIDE("Start"), &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI8);
  // Starts are held in units of 100 ns and returned in nanoseconds: 600000000 * 100 = 60000000000,
  // one minute.
  EXPECT_EQ(value.ullVal, 60000000000u);

  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&chapter, WIDE("Display.Count"), &value), S_OK);
  EXPECT_EQ(value.vt, VT_UI4);
  EXPECT_EQ(value.ulVal, 1u);

  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&chapter, WIDE("Display.0.Name"), &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(BstrText(value.bstrVal), u"Caf\u00E9");
  VariantClear(&value);
}

TEST(ChapterPropertyTest, EmptyTitleGivesAnEmptyString) {
  const ChapterRecord chapter = Record(0, "");
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&chapter, WIDE("Display.0.Name"), &value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  EXPECT_EQ(SysStringLen(value.bstrVal), 0u);
  VariantClear(&value);
}

TEST(ChapterPropertyTest, StartsTooLargeForNanosecondsSaturate) {
  // UINT64_MAX / 100 is 184467440737095516, and 100 times that still fits. One more would give
  // 18446744073709551700, past the 64-bit limit, so the result stays at UINT64_MAX.
  const ChapterRecord largest = Record(UINT64_MAX / 100, "");
  const ChapterRecord beyond = Record(UINT64_MAX / 100 + 1, "");
  VARIANT value;
  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&largest, WIDE("Start"), &value), S_OK);
  EXPECT_EQ(value.ullVal, UINT64_MAX / 100 * 100);
  VariantInit(&value);
  ASSERT_EQ(ReadChapterProperty(&beyond, WIDE("Start"), &value), S_OK);
  EXPECT_EQ(value.ullVal, UINT64_MAX);
}

TEST(ChapterPropertyTest, Failures) {
  const ChapterRecord chapter = Record(1, "t");
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(ReadChapterProperty(&chapter, nullptr, &value), E_POINTER);
  EXPECT_EQ(ReadChapterProperty(&chapter, WIDE("Start"), nullptr), E_POINTER);
  EXPECT_EQ(ReadChapterProperty(nullptr, WIDE("Start"), &value), E_FAIL);
  // Keys match exactly, down to case and trailing spaces. A refused key leaves the VARIANT empty,
  // so one value serves the whole loop.
  for (const WCHAR* key : {WIDE("Display.1.Name"), WIDE("Display.0.Language"), WIDE("start"), WIDE("Start ")}) {
    EXPECT_EQ(ReadChapterProperty(&chapter, key, &value), E_INVALIDARG);
    EXPECT_EQ(value.vt, VT_EMPTY);
  }
  // The setters refuse a VARIANT that already holds another type.
  value.vt = VT_I4;
  EXPECT_EQ(ReadChapterProperty(&chapter, WIDE("Start"), &value), E_FAIL);
  EXPECT_EQ(value.vt, VT_I4);
}

}  // namespace
}  // namespace mp4test
