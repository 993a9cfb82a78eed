#include "subtitle/text_encoding.h"

#include <gtest/gtest.h>

#include "platform/win32.h"
#include "tests/subtitle/subtitle_fixture.h"

namespace mp4test {
namespace {

TEST(DecodeSampleText, ByteOrderMarksAndUtf8) {
  struct Case {
    Bytes bytes;
    std::u16string text;
  };
  const Case cases[] = {
      {{0xFE, 0xFF, 0x00, 0x48, 0x00, 0x69}, u"Hi"},
      {{0xFF, 0xFE, 0x48, 0x00, 0x69, 0x00}, u"Hi"},
      {{0xEF, 0xBB, 0xBF, 0x48, 0x69}, u"Hi"},
      {{0x48, 0x69}, u"Hi"},
      {{0xFE, 0xFF, 0x00, 0x48, 0x00}, u"H"},  // the odd byte is dropped
      {{0xFE, 0xFF}, u""},
      {{0xFF, 0xFE, 0xAC, 0x20}, u"\u20AC"},
      {{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, u"\U0001F600"},
      {{0xFE, 0xFF, 0xDC, 0x00, 0x00, 0x00}, std::u16string(u"\xDC00\0", 2)},  // passed through unchecked
      {{0x41}, u"A"},
      {{0xEF, 0xBB, 0xBF}, u""},
      {{0xC3, 0xA9, 0xE2, 0x82, 0xAC}, u"\u00E9\u20AC"},
      {{0xFE}, u"\uFFFD"},  // one byte is UTF-8, however it looks
      {{}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(DecodeSampleText(BytesRef(c.bytes)), c.text);
  }
  EXPECT_EQ(DecodeSampleText(SharedBytesRef()), u"");
}

TEST(DecodeSampleText, ConsumesItsReference) {
  SharedBytesRef bytes = BytesRef({0x48, 0x69});
  EXPECT_EQ(DecodeSampleText(bytes), u"Hi");
  EXPECT_EQ(bytes.Get()->refCount, 1u);
}

// Sets the thread locale for one test and restores it.
class ThreadLocale {
 public:
  explicit ThreadLocale(LCID locale) : saved_(GetThreadLocale()) { SetThreadLocale(locale); }
  ~ThreadLocale() { SetThreadLocale(saved_); }

 private:
  LCID saved_;
};

TEST(NarrowText, FollowsTheThreadCodePage) {
  const std::u16string wide = u"Caf\u00E9 \u20AC";
#if !defined(_WIN32)
  // The stand-in's thread code page is UTF-8 by default: font names pass
  // unchanged. (On Windows the default is the system's own code page.)
  ASSERT_EQ(PlatformThreadCodePage(), CP_UTF8);
  EXPECT_EQ(NarrowFromWide(wide), "Caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(WideFromNarrow("Caf\xC3\xA9 \xE2\x82\xAC"), wide);
#endif

  ThreadLocale french(0x040C);  // whose code page is 1252
#if !defined(_WIN32)
  ASSERT_EQ(PlatformThreadCodePage(), CP_WINDOWS_1252);
#endif
  EXPECT_EQ(NarrowFromWide(wide), "Caf\xE9 \x80");
  EXPECT_EQ(WideFromNarrow("Caf\xE9 \x80"), wide);
  // What the code page lacks is replaced, as the conversion does it.
  EXPECT_EQ(NarrowFromWide(u"\u4E2D"), "?");
}

TEST(NarrowText, EmptyTexts) {
  EXPECT_EQ(NarrowFromWide(u""), "");
  EXPECT_EQ(WideFromNarrow(""), u"");
  EXPECT_EQ(WideFromNarrow(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

}  // namespace
}  // namespace mp4test
