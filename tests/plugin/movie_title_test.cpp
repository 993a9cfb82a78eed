// The file property "Title", with the extensions on, from the movie's user
// data: the iTunes item list or the QuickTime text item; absent when there is
// none, when it is not UTF-8 text and always with the setting off.
#include <gtest/gtest.h>

#include "platform/oleauto.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_text.h"
#include "tests/support/parser_settings.h"

namespace mp4test {
namespace {

const Bytes kName = {0xA9, 'n', 'a', 'm'};

Bytes NamedBox(const Bytes& type, const Bytes& payload) {
  return Cat({U32(static_cast<uint32_t>(8 + payload.size())), type, payload});
}

Bytes DataBox(uint32_t type, const std::string& text) { return Box("data", {U32(type), U32(0), Text(text)}); }

// "meta" as ISO writes it (a full box) or as QuickTime does (a plain container).
Bytes ItemList(const Bytes& item, bool fullBox = true) {
  const Bytes children = Cat({FullBox("hdlr", 0, 0, {U32(0), Type("mdir"), Zeros(12), U8(0)}), Box("ilst", item)});
  return fullBox ? FullBox("meta", 0, 0, children) : Box("meta", children);
}

Bytes QuickTimeName(const std::string& text, uint16_t declared) {
  return NamedBox(kName, Cat({U16(declared), U16(0x55C4), Text(text)}));
}

class MovieTitleTest : public ParserTest {
 protected:
  // Opens a movie of one AVC track whose "udta" holds `items`; the title or
  // "(none)" when the property is not answered.
  std::string TitleOf(const Bytes& items, bool extensions = true) {
    parser = CreateParser();
    parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
    EXPECT_EQ(WriteBoolSetting(bag.Get(), WIDE("Extensions"), extensions), S_OK);
    TrackSpec video;
    video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x64, 0, 0x1E, 0xFF, 0xE0, 0}))};
    video.samples = {Bytes(10, 1)};
    MovieSpec movie;
    movie.tracks = {video};
    movie.moreMovie = Box("udta", items);
    EXPECT_EQ(Open(BuildMovieFile(movie).bytes), S_OK);
    VARIANT value;
    VariantInit(&value);
    if (ReadProperty(WIDE("Title"), value) != S_OK) return "(none)";
    EXPECT_EQ(value.vt, VT_BSTR);
    const std::string title = Utf8FromUtf16(BstrText(value.bstrVal));
    VariantClear(&value);
    return title;
  }
};

TEST_F(MovieTitleTest, ReadFromEitherItemKind) {
  const std::string title = "Caf\xC3\xA9";
  struct Case {
    const char* name;
    Bytes items;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"item list", ItemList(NamedBox(kName, DataBox(1, title))), title},
      {"QuickTime meta", ItemList(NamedBox(kName, DataBox(1, title)), false), title},
      {"QuickTime item", QuickTimeName(title, 5), title},
      {"the first found", Cat({QuickTimeName("One", 3), ItemList(NamedBox(kName, DataBox(1, "Two")))}), "One"},
      {"after other items", Cat({Box("chpl", Zeros(9)), QuickTimeName(title, 5)}), title},
      {"no title", ItemList(NamedBox({0xA9, 'A', 'R', 'T'}, DataBox(1, title))), "(none)"},
      {"not text", ItemList(NamedBox(kName, DataBox(21, title))), "(none)"},
      {"not UTF-8", QuickTimeName("Caf\xE9", 4), "(none)"},
      {"empty", QuickTimeName("", 0), "(none)"},
      {"longer than its box", QuickTimeName(title, 60), "(none)"},
      {"cut data box", ItemList(NamedBox(kName, Box("data", U32(1)))), "(none)"},
      {"too long to believe", QuickTimeName(std::string(5000, 'a'), 5000), "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TitleOf(c.items), c.expected);
    EXPECT_EQ(TitleOf(c.items, false), "(none)");
  }
}

}  // namespace
}  // namespace mp4test
