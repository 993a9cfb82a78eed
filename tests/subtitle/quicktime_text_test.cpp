/*
 * Checks how QuickTimeSampleText turns one timed-text sample, a 16-bit length followed by text and
 * optional boxes, into UTF-8. SampleText passes a byte vector in and copies the result out as a
 * string, which the first test compares with a table of encodings and line endings. The second
 * test asks for length 0 when a sample holds no usable text.
 */
#include "subtitle/quicktime_text.h"

#include <gtest/gtest.h>

#include "tests/subtitle/subtitle_fixture.h"

namespace mp4test {
namespace {

// An empty vector goes in as a null pointer with size 0.
std::string SampleText(const Bytes& sample) {
  return AsString(QuickTimeSampleText(sample.empty() ? nullptr : sample.data(), static_cast<uint32_t>(sample.size())));
}

TEST(QuickTimeSampleText, TheTextInUtf8WithLineFeeds) {
  struct Case {
    const char* name;
    Bytes sample;
    const char* text;
  };
  const Case cases[] = {
      {"ASCII", Tx3gSample(Text("Hello")), "Hello"},
      {"boxes after the text are left out", Tx3gSample(Text("Hi"), Box("hclr", U32(0))), "Hi"},
      {"well-formed UTF-8", Tx3gSample(Text("caf\xC3\xA9")), "caf\xC3\xA9"},
      {"UTF-8 with its mark", Tx3gSample(Bytes{0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), "\xC3\xA9"},
      {"UTF-16 big-endian", Tx3gSample(Bytes{0xFE, 0xFF, 0, 'H', 0, 0xE9}), "H\xC3\xA9"},
      {"UTF-16 little-endian", Tx3gSample(Bytes{0xFF, 0xFE, 'H', 0, 0xE9, 0}), "H\xC3\xA9"},
      // Not UTF-8: Mac OS Roman.
      {"Mac Roman letters", Tx3gSample(Text("caf\x8E")), "caf\xC3\xA9"},
      {"a lone UTF-8 lead byte", Tx3gSample(Bytes{0xC3}), "\xE2\x88\x9A"},  // the square root sign
      {"Mac Roman quotes and euro", Tx3gSample(Bytes{0xD2, 'a', 0xD3, 0xDB}),
       "\xE2\x80\x9C" "a\xE2\x80\x9D\xE2\x82\xAC"},
      {"the Apple logo", Tx3gSample(Bytes{0xF0}), "\xEF\xA3\xBF"},
      {"carriage returns", Tx3gSample(Text("one\rtwo\r")), "one\ntwo\n"},
      {"CR LF", Tx3gSample(Text("one\r\ntwo")), "one\ntwo"},
      {"line feeds", Tx3gSample(Text("one\ntwo")), "one\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SampleText(c.sample), c.text);
  }
}

TEST(QuickTimeSampleText, NoTextIsEmpty) {
  // In order: no bytes at all, one byte where the length needs two, a length of 0, a length of 6
  // with five bytes behind it, and a UTF-16 mark with no characters after it.
  const Bytes cases[] = {{}, {0}, Tx3gSample({}), Cat({U16(6), Text("Hello")}), Tx3gSample(Bytes{0xFE, 0xFF})};
  for (const Bytes& sample : cases) EXPECT_EQ(QuickTimeSampleText(sample.data(), static_cast<uint32_t>(sample.size())).Length(), 0u);
}

}  // namespace
}  // namespace mp4test
