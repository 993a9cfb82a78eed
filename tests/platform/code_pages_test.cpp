// MultiByteToWideChar / WideCharToMultiByte: Windows-1252 and UTF-8, the
// length contract, and the ANSI code pages behind CP_ACP and CP_THREAD_ACP.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

// Converts the whole of text (no terminator) with the size query first.
std::u16string ToWide(UINT codePage, const std::string& text) {
  // A null destination of length 0 asks for the size needed. The text must not be empty, since a
  // source length of 0 is refused.
  const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string result(size, u'\0');
  EXPECT_EQ(MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), result.data(), size),
            size);
  return result;
}

std::string ToNarrow(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                     const char* defaultChar = nullptr) {
  const auto length = static_cast<int>(text.size());
  // Both calls get the same default character and flag, because these affect whether the call is
  // accepted. For CP_UTF8 both must stay null.
  const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, defaultChar, usedDefault);
  std::string result(size, '\0');
  EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), length, result.data(), size, defaultChar, usedDefault),
            size);
  return result;
}

// Restores the system code page a test changes.
class CodePageTest : public ::testing::Test {
 protected:
  // The locale is reset only for the thread running the test, which is enough as locales are per
  // thread. The code page would otherwise leak into later tests in the process.
  void TearDown() override {
    PlatformSetSystemCodePage(CP_UTF8);
    SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
  }
};

TEST_F(CodePageTest, Windows1252MapsBytesToCharacters) {
  // 0x80 to 0x9F is where Windows-1252 departs from Latin-1: 0x80 is the euro sign. The five bytes
  // it leaves undefined, 0x81, 0x8D, 0x8F, 0x90 and 0x9D, map to the control character of the same
  // value.
  const struct {
    unsigned char byte;
    char16_t character;
  } cases[] = {{0x41, u'A'},     {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'}, {0xA0, u'\u00A0'}, {0x80, u'\u20AC'},
               {0x8A, u'\u0160'}, {0x92, u'\u2019'}, {0x99, u'\u2122'}, {0x9F, u'\u0178'}, {0x81, u'\u0081'},
               {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    const std::string byte(1, static_cast<char>(c.byte));
    EXPECT_EQ(ToWide(CP_WINDOWS_1252, byte), std::u16string(1, c.character));
    // Starts as true so that the check below proves the call cleared it.
    BOOL usedDefault = 1;
    EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, std::u16string(1, c.character), &usedDefault), byte);
    EXPECT_FALSE(usedDefault);
  }
}

TEST_F(CodePageTest, Windows1252RoundTripsEveryByte) {
  std::string bytes;
  // Starts at 1, leaving out the zero byte: 255 characters in all.
  for (int i = 1; i < 256; ++i) bytes += static_cast<char>(i);
  const std::u16string wide = ToWide(CP_WINDOWS_1252, bytes);
  ASSERT_EQ(wide.size(), bytes.size());
  EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, wide), bytes);
}

TEST_F(CodePageTest, Windows1252ReplacesWhatItLacks) {
  BOOL usedDefault = 0;
  EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, u"a\u0100b\u4E2D", &usedDefault), "a?b?");
  EXPECT_TRUE(usedDefault);
  // A supplementary character and an unpaired surrogate are one character each.
  EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, u"\U0001F600", &usedDefault), "?");
  // The lone low surrogate counts as one character, so it yields one '?', just as the full pair
  // above does.
  EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, std::u16string{u'x', 0xDC00}, &usedDefault), "x?");
  // A default character given by the caller takes the place of '?'.
  EXPECT_EQ(ToNarrow(CP_WINDOWS_1252, u"\u0100", &usedDefault, "*"), "*");
  EXPECT_TRUE(usedDefault);
}

TEST_F(CodePageTest, Utf8BothWays) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {{"caf\xC3\xA9", u"caf\u00E9"}, {"\xE2\x82\xAC", u"\u20AC"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ToWide(CP_UTF8, c.utf8), c.utf16);
    EXPECT_EQ(ToNarrow(CP_UTF8, c.utf16), c.utf8);
  }
}

TEST_F(CodePageTest, IllFormedUtf8AndUnpairedSurrogatesBecomeTheReplacementCharacter) {
  // C0 can start no sequence and AF is a stray continuation byte: two replacements. ED A0 80 would
  // encode a surrogate and gives three, one per byte. The cut-off E2 82 is a valid beginning and
  // gives just one. The literals are split because a hex escape would swallow the letters b and c
  // as further digits.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xC0\xAF" "b\xED\xA0\x80" "c\xE2\x82"),
            (std::u16string{u'a', 0xFFFD, 0xFFFD, u'b', 0xFFFD, 0xFFFD, 0xFFFD, u'c', 0xFFFD}));
  // The high surrogate is followed by 'a' and the low one stands at the end, so neither has a
  // partner.
  EXPECT_EQ(ToNarrow(CP_UTF8, std::u16string{0xD800, u'a', 0xDC00}), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
}

TEST_F(CodePageTest, MinusOneLengthIncludesTheTerminator) {
  // Three characters and the zero make 4 units; in UTF-8 the last letter takes two bytes, which
  // makes 5 below.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, nullptr, 0), 4);
  char16_t wide[4];
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\xC3\xA9", -1, wide, 4), 4);
  // The count of 4 makes the comparison include the terminator, which a plain string comparison
  // would stop at.
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"ab\u00E9\0", 4));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab\u00E9", -1, nullptr, 0, nullptr, nullptr), 5);
  char narrow[5];
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"ab\u00E9", -1, narrow, 5, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(narrow, 5), std::string("ab\xC3\xA9\0", 5));
}

// MB_ERR_INVALID_CHARS turns ill-formed UTF-8 into a failure instead of U+FFFD.
TEST_F(CodePageTest, InvalidCharsFlagRefusesIllFormedUtf8) {
  // Expected lengths are in UTF-16 units, so the four-byte character counts 2. EF BF BD is a
  // genuine U+FFFD and passes. F4 90 80 80 lies above U+10FFFF and is refused, and so is text that
  // breaks off inside a character.
  const struct {
    std::string text;
    int result;
  } cases[] = {
      {"Caf\xC3\xA9", 4},      {"\xEF\xBF\xBD", 1}, {"\xF0\x9F\x98\x80", 2}, {"Caf\xE9", 0},
      {"\xC0\xAF", 0},          {"\xED\xA0\x80", 0}, {"\xF4\x90\x80\x80", 0}, {"ab\xE2\x82", 0},
  };
  for (const auto& c : cases) {
    // Clears any stale code, so the later check also shows that success leaves the last error
    // alone.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, c.text.data(), static_cast<int>(c.text.size()),
                                  nullptr, 0),
              c.result)
        << c.text;
    EXPECT_EQ(GetLastError(), c.result ? 0u : static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION)) << c.text;
  }
  // Every byte is a character in Windows-1252.
  EXPECT_EQ(MultiByteToWideChar(CP_WINDOWS_1252, MB_ERR_INVALID_CHARS, "Caf\xE9\x81", 5, nullptr, 0), 5);
}

TEST_F(CodePageTest, TooSmallDestinationFailsWithoutWritingBeyondIt) {
  // The '#' marks show writes beyond the destination length of 2, although the array itself has
  // room for more.
  char16_t wide[4] = {u'#', u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(wide[2], u'#');
  char narrow[4] = {'#', '#', '#', '#'};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_WINDOWS_1252, 0, u"abc", 3, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(narrow[2], '#');
  // A character that only partly fits is not split either.
  std::memset(narrow, '#', sizeof(narrow));
  // 'a' needs one byte and the euro sign three, 4 in all against 3. The call fails, yet 'a' has
  // been written: the contents after a failure are partial, with whole characters only.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a\u20AC", 2, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(narrow[0], 'a');
  EXPECT_EQ(narrow[1], '#');
}

TEST_F(CodePageTest, RefusesInvalidArguments) {
  char16_t wide[4];
  char narrow[4];
  BOOL usedDefault;
  // The calls run while the table is built, each overwriting the last error, so the loop can check
  // only the results. The error code is checked with one separate call after it.
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"empty source", MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4)},
      {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, wide, 4)},
      {"length below -1", MultiByteToWideChar(CP_UTF8, 0, "a", -2, wide, 4)},
      {"null destination with a length", MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4)},
      {"negative destination length", MultiByteToWideChar(CP_UTF8, 0, "a", 1, wide, -1)},
      {"unknown code page", MultiByteToWideChar(932, 0, "a", 1, wide, 4)},
      {"wide empty source", WideCharToMultiByte(CP_UTF8, 0, u"a", 0, narrow, 4, nullptr, nullptr)},
      {"wide unknown code page", WideCharToMultiByte(437, 0, u"a", 1, narrow, 4, nullptr, nullptr)},
      {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, "?", nullptr)},
      {"used flag with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 4, nullptr, &usedDefault)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, 0) << c.name;
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, AnsiCodePageIsUtf8UnlessSet) {
  EXPECT_EQ(GetACP(), CP_UTF8);
  EXPECT_EQ(ToWide(CP_ACP, "\xC3\xA9"), u"\u00E9");
  BOOL usedDefault = 1;
  // CP_ACP accepts the default character and the flag even while it stands for UTF-8, where
  // CP_UTF8 itself refuses both. The flag comes back false, as UTF-8 can encode the character.
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u4E2D", &usedDefault, "?"), "\xE4\xB8\xAD");
  EXPECT_FALSE(usedDefault);
  ASSERT_TRUE(PlatformSetSystemCodePage(CP_WINDOWS_1252));
  EXPECT_EQ(GetACP(), CP_WINDOWS_1252);
  // The same two bytes that were one character under UTF-8 are now two.
  EXPECT_EQ(ToWide(CP_ACP, "\xC3\xA9"), u"\u00C3\u00A9");
  EXPECT_EQ(ToNarrow(CP_ACP, u"\u00E9"), "\xE9");
  EXPECT_FALSE(PlatformSetSystemCodePage(932));
  // A refused code page leaves the earlier setting in place.
  EXPECT_EQ(GetACP(), CP_WINDOWS_1252);
}

TEST_F(CodePageTest, ThreadCodePageFollowsTheThreadLocale) {
  // With the system code page at UTF-8, the first seven locales still give Windows-1252; the
  // others fall back to the system's.
  const struct {
    LCID locale;
    UINT codePage;
  } cases[] = {{0x0409, CP_WINDOWS_1252}, {0x0809, CP_WINDOWS_1252}, {0x0407, CP_WINDOWS_1252},
               {0x040C, CP_WINDOWS_1252}, {0x0410, CP_WINDOWS_1252}, {0x0C0A, CP_WINDOWS_1252},
               {0x0413, CP_WINDOWS_1252}, {0x0411, CP_UTF8},         {0x0419, CP_UTF8},
               {0x0804, CP_UTF8},         {LOCALE_SYSTEM_DEFAULT, CP_UTF8}};
  for (const auto& c : cases) {
    ASSERT_TRUE(SetThreadLocale(c.locale));
    EXPECT_EQ(GetThreadLocale(), c.locale);
    EXPECT_EQ(PlatformThreadCodePage(), c.codePage) << std::hex << c.locale;
  }
  ASSERT_TRUE(SetThreadLocale(0x0409));
  // E9 on its own is ill-formed UTF-8, so getting the letter proves that the thread's Windows-1252
  // was used while CP_ACP is still UTF-8.
  EXPECT_EQ(ToWide(CP_THREAD_ACP, "\xE9"), u"\u00E9");
  EXPECT_EQ(ToNarrow(CP_THREAD_ACP, u"\u20AC"), "\x80");
  ASSERT_TRUE(SetThreadLocale(0x0411));
  EXPECT_EQ(ToNarrow(CP_THREAD_ACP, u"\u20AC"), "\xE2\x82\xAC");
  // Locales outside the Western European table follow the system code page.
  ASSERT_TRUE(PlatformSetSystemCodePage(CP_WINDOWS_1252));
  // The locale is still 0x0411; only the system code page has changed, so the fallback is looked
  // up at the time of the call.
  EXPECT_EQ(PlatformThreadCodePage(), CP_WINDOWS_1252);
}

TEST_F(CodePageTest, ThreadLocaleBelongsToEachThread) {
  ASSERT_TRUE(SetThreadLocale(0x0407));
  LCID otherLocale = 0;
  UINT otherCodePage = 0;
  std::thread other([&] {
    // A new thread begins with the system default and does not inherit 0x0407 from its creator.
    otherLocale = GetThreadLocale();
    otherCodePage = PlatformThreadCodePage();
    SetThreadLocale(0x0411);
  });
  // The captured variables may be read only once the thread has finished.
  other.join();
  EXPECT_EQ(otherLocale, LOCALE_SYSTEM_DEFAULT);
  EXPECT_EQ(otherCodePage, CP_UTF8);
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
}

TEST_F(CodePageTest, SetThreadLocaleRefusesANonLocale) {
  ASSERT_TRUE(SetThreadLocale(0x0409));
  EXPECT_FALSE(SetThreadLocale(0));
  // The locale accepted above with one high bit added. Both refusals must leave the thread's
  // locale as it was.
  EXPECT_FALSE(SetThreadLocale(0x01000409));
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
}

}  // namespace
