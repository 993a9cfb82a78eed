// The host's UTF-8 / UTF-16 conversions: results, replacement of ill-formed
// input, the two-call contract and the capacity bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "textconv/textconv.h"

namespace {

// The replacement character as a single UTF-16 unit, so that it can stand in the braced lists of
// expected units.
constexpr char16_t kFFFD = 0xFFFD;
// Fill values for the output buffers. Neither occurs in an expected result of the tables below, so
// a slot that still holds one counts as unwritten. A new case must not expect these values.
constexpr uint8_t kByteSentinel = 0xAA;
constexpr char16_t kUnitSentinel = 0xAAAA;

// The texts are string objects rather than plain pointers because their length counts: the "zero
// byte" case carries a zero in the middle and is built with an explicit length of 3.
struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Ill-formed forms each become one U+FFFD per maximal ill-formed subpart.
const std::vector<Utf8Case> kUtf8Cases = {
    {"empty", "", u""},
    {"ascii", "Hi", u"Hi"},
    {"two bytes", "\xC3\xA9", u"\u00E9"},
    {"three bytes", "\xE2\x82\xAC", u"\u20AC"},
    {"surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    {"last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"zero byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"overlong two bytes", "\xC0\xAF", {kFFFD, kFFFD}},
    {"overlong three bytes", "\xE0\x80\xAF", {kFFFD, kFFFD, kFFFD}},
    {"overlong four bytes", "\xF0\x8F\xBF\xBF", {kFFFD, kFFFD, kFFFD, kFFFD}},
    {"encoded surrogate", "\xED\xA0\x80", {kFFFD, kFFFD, kFFFD}},
    {"above U+10FFFF", "\xF4\x90\x80\x80", {kFFFD, kFFFD, kFFFD, kFFFD}},
    {"invalid lead", "\xF5\xFF\xFE", {kFFFD, kFFFD, kFFFD}},
    {"lone continuation", "a\x80z", {u'a', kFFFD, u'z'}},
    {"truncated before ascii", "\xE2\x82" "A", {kFFFD, u'A'}},
    {"truncated at end", "x\xF0\x9F\x98", {u'x', kFFFD}},
    {"Unicode example",
     "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {0x61, kFFFD, kFFFD, kFFFD, 0x62, kFFFD, 0x63, kFFFD, kFFFD, 0x64}},
};

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

// A surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD. In "two highs then
// low" only the first high is alone; the second pairs with the low one to U+10000, which is F0 90
// 80 80.
const std::vector<Utf16Case> kUtf16Cases = {
    {"empty", u"", ""},
    {"ascii", u"Hi", "Hi"},
    {"two bytes", u"\u00E9", "\xC3\xA9"},
    {"three bytes", u"\uFFFF", "\xEF\xBF\xBF"},
    {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"zero unit", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {"lone high surrogate", {0xD800}, "\xEF\xBF\xBD"},
    {"lone low surrogate then ascii", {0xDC00, u'A'}, "\xEF\xBF\xBD" "A"},
    {"high surrogate at end", {u'A', 0xD83D}, "A\xEF\xBF\xBD"},
    {"two highs then low", {0xD800, 0xD800, 0xDC00}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    {"reversed pair", {0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

// An empty string still gives a non-null pointer here, so the "empty" cases test a zero length and
// not a null source.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

TEST(Utf8ToUtf16, ConvertsWithTheTwoCallContract) {
  for (const auto& c : kUtf8Cases) {
    SCOPED_TRACE(c.name);
    const auto length = static_cast<uint32_t>(c.utf8.size());
    // The first call, with no buffer and capacity 0, only asks for the size; the second one
    // converts into exactly that capacity.
    const uint32_t size = Utf8ToUtf16(Bytes(c.utf8), length, nullptr, 0);
    // An assertion that stops the test, because the buffer and the comparisons below are built on
    // this size.
    ASSERT_EQ(size, c.utf16.size());
    // One unit beyond the exact capacity shows that no terminator is written.
    std::vector<char16_t> out(size + 1, kUnitSentinel);
    EXPECT_EQ(Utf8ToUtf16(Bytes(c.utf8), length, out.data(), size), size);
    EXPECT_EQ(std::u16string(out.data(), size), c.utf16);
    EXPECT_EQ(out[size], kUnitSentinel);
  }
}

TEST(Utf16ToUtf8, ConvertsWithTheTwoCallContract) {
  for (const auto& c : kUtf16Cases) {
    SCOPED_TRACE(c.name);
    const auto length = static_cast<uint32_t>(c.utf16.size());
    const uint32_t size = Utf16ToUtf8(c.utf16.data(), length, nullptr, 0);
    ASSERT_EQ(size, c.utf8.size());
    // The one byte beyond the capacity must keep its fill value, which shows that no terminator is
    // written.
    std::vector<uint8_t> out(size + 1, kByteSentinel);
    EXPECT_EQ(Utf16ToUtf8(c.utf16.data(), length, out.data(), size), size);
    EXPECT_EQ(std::string(out.begin(), out.begin() + size), c.utf8);
    EXPECT_EQ(out[size], kByteSentinel);
  }
}

// Every smaller capacity still reports the full size, writes only whole
// characters of the result and nothing past the capacity.
TEST(Utf8ToUtf16, NeverWritesPastTheCapacity) {
  for (const auto& c : kUtf8Cases) {
    // The full size is left out, as the test above covers it, so the "empty" case runs no round at
    // all. Capacity 0 comes with a real buffer here, unlike in the sizing call.
    for (uint32_t capacity = 0; capacity < c.utf16.size(); ++capacity) {
      SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
      std::vector<char16_t> out(c.utf16.size() + 1, kUnitSentinel);
      EXPECT_EQ(Utf8ToUtf16(Bytes(c.utf8), static_cast<uint32_t>(c.utf8.size()), out.data(), capacity),
                c.utf16.size());
      // The first slot that still holds the fill value ends the written part. That part must be a
      // prefix of the full result; it may be shorter than the capacity, since a character that
      // does not fit is left out.
      size_t written = 0;
      while (written < capacity && out[written] != kUnitSentinel) ++written;
      EXPECT_EQ(std::u16string(out.data(), written), c.utf16.substr(0, written));
      // Starts at the capacity, not at the written length, and runs through the extra slot past
      // the full result.
      for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], kUnitSentinel);
    }
  }
}

// The same check in bytes: for the three bytes of U+FFFF the capacities 0, 1 and 2 are tried, and
// each call must still return 3.
TEST(Utf16ToUtf8, NeverWritesPastTheCapacity) {
  for (const auto& c : kUtf16Cases) {
    for (uint32_t capacity = 0; capacity < c.utf8.size(); ++capacity) {
      SCOPED_TRACE(std::string(c.name) + ", capacity " + std::to_string(capacity));
      std::vector<uint8_t> out(c.utf8.size() + 1, kByteSentinel);
      EXPECT_EQ(Utf16ToUtf8(c.utf16.data(), static_cast<uint32_t>(c.utf16.size()), out.data(), capacity),
                c.utf8.size());
      size_t written = 0;
      while (written < capacity && out[written] != kByteSentinel) ++written;
      EXPECT_EQ(std::string(out.begin(), out.begin() + written), c.utf8.substr(0, written));
      for (size_t i = capacity; i < out.size(); ++i) EXPECT_EQ(out[i], kByteSentinel);
    }
  }
}

// A surrogate pair that does not fit whole is not split.
TEST(Utf8ToUtf16, KeepsSurrogatePairsWhole) {
  // The full result is three units, "a" and a pair. With capacity 2 one slot is left after "a",
  // too few for the pair, so that slot must stay untouched while the call still returns 3.
  const std::string text = "a\xF0\x9F\x98\x80";
  char16_t out[3] = {kUnitSentinel, kUnitSentinel, kUnitSentinel};
  EXPECT_EQ(Utf8ToUtf16(Bytes(text), static_cast<uint32_t>(text.size()), out, 2), 3u);
  EXPECT_EQ(out[0], u'a');
  EXPECT_EQ(out[1], kUnitSentinel);
}

// The length of 5 must be ignored when the source is null: both directions report size 0 instead
// of reading.
TEST(TextConversion, NullSourceGivesAnEmptyResult) {
  EXPECT_EQ(Utf8ToUtf16(nullptr, 5, nullptr, 0), 0u);
  EXPECT_EQ(Utf16ToUtf8(nullptr, 5, nullptr, 0), 0u);
}

}  // namespace
