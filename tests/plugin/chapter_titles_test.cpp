// Chapter titles as a host reads them, under the system ANSI code pages the
// titles meet (1252 and 65001 with the stand-in; the system's own, 1252 in the
// test prefix, under Wine): through the chapter enumerator's property bags and
// the chapter array read in place, with the extensions on and off alike.
#include <gtest/gtest.h>

#include "hostkit/com_ptr.h"
#include "platform/oleauto.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/system_code_page.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

struct TitleCase {
  const char* what;
  Bytes stored;
  std::string under1252;  // as UTF-8
  std::string underUtf8;
};
const TitleCase kTitles[] = {
    {"UTF-8", {0x43, 0x61, 0x66, 0xC3, 0xA9}, "Caf\xC3\xA9", "Caf\xC3\xA9"},
    {"Windows-1252", {0x43, 0x61, 0x66, 0xE9}, "Caf\xC3\xA9", "Caf\xEF\xBF\xBD"},
    {"ASCII", {0x49, 0x6E, 0x74, 0x72, 0x6F}, "Intro", "Intro"},
    // 0x81 is undefined in Windows-1252 (it maps to the C1 control) and a
    // lone 0xC3 is not UTF-8.
    {"neither", {0x81, 0xC3}, "\xC2\x81\xC3\x83", "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

// One AVC track and one "chpl" of every case, a second apart.
Bytes TitledMovie() {
  Bytes entries;
  for (size_t i = 0; i < std::size(kTitles); ++i) {
    const Bytes& title = kTitles[i].stored;
    Append(entries, Cat({U64(i * 10000000), U8(static_cast<uint8_t>(title.size())), title}));
  }
  TrackSpec video;
  video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x64, 0, 0x1E, 0xFF, 0xE0, 0}))};
  video.samples = {Bytes(10, 1)};
  MovieSpec movie;
  movie.tracks = {video};
  movie.moreMovie =
      Box("udta", FullBox("chpl", 1, 0, {U32(0), U8(static_cast<uint8_t>(std::size(kTitles))), entries}));
  return BuildMovieFile(movie).bytes;
}

class ChapterTitlesTest : public ParserTest {
 protected:
  // "Display.0.Name" of every chapter of the one edition, as UTF-8.
  std::vector<std::string> EnumeratedTitles() {
    std::vector<std::string> titles;
    hostkit::ComPtr<IEnumUnknown> editions;
    EXPECT_EQ(parser->EnumEditions(editions.Put()), S_OK);
    IUnknown* edition = nullptr;
    if (!editions || editions->Next(1, &edition, nullptr) != S_OK) return titles;
    hostkit::ComPtr<IUnknown> heldEdition = hostkit::ComPtr<IUnknown>::Adopt(edition);
    hostkit::ComPtr<IEnumUnknown> chapters;
    EXPECT_EQ(edition->QueryInterface(IID_IEnumUnknown, chapters.PutVoid()), S_OK);
    IUnknown* chapter = nullptr;
    while (chapters && chapters->Next(1, &chapter, nullptr) == S_OK) {
      hostkit::ComPtr<IUnknown> heldChapter = hostkit::ComPtr<IUnknown>::Adopt(chapter);
      hostkit::ComPtr<IPropertyBag> properties;
      EXPECT_EQ(chapter->QueryInterface(IID_IPropertyBag, properties.PutVoid()), S_OK);
      VARIANT value;
      VariantInit(&value);
      EXPECT_EQ(properties->Read(WIDE("Display.0.Name"), &value, nullptr), S_OK);
      titles.push_back(value.vt == VT_BSTR ? Utf8FromUtf16(BstrText(value.bstrVal)) : "(not a string)");
      VariantClear(&value);
    }
    return titles;
  }

  // The title bytes of the chapter array read in place (UTF-8).
  std::vector<std::string> ArrayTitles() {
    std::vector<std::string> titles;
    hostkit::ComPtr<IChapterList> list;
    EXPECT_EQ(parser->QueryInterface(IID_IChapterList, list.PutVoid()), S_OK);
    const HostChapterArray* chapters = nullptr;
    if (!list || list->GetChapterList(&chapters) != S_OK || !chapters) return titles;
    for (uint64_t i = 0; i < chapters->count; ++i) {
      const HostTitleBytes* title = chapters->items[i].title;
      titles.push_back(title ? std::string(reinterpret_cast<const char*>(title->Bytes()), title->length) : "");
    }
    return titles;
  }
};

TEST_F(ChapterTitlesTest, WellFormedUtf8StaysUtf8AndTheRestFollowsTheAnsiCodePage) {
  const Bytes file = TitledMovie();
  for (const UINT codePage : SystemCodePagesUnderTest()) {
    const SystemCodePage system(codePage);
    for (const bool extensions : {false, true}) {
      SCOPED_TRACE(testing::Message() << "code page " << codePage << (extensions ? ", extensions" : ", strict"));
      StartOver();
      ASSERT_EQ(SetExtensions(extensions), S_OK);
      ASSERT_EQ(Open(file), S_OK);
      std::vector<std::string> expected;
      for (const TitleCase& c : kTitles) expected.push_back(codePage == CP_UTF8 ? c.underUtf8 : c.under1252);
      EXPECT_EQ(EnumeratedTitles(), expected);
      EXPECT_EQ(ArrayTitles(), expected);
    }
  }
}

}  // namespace
}  // namespace mp4test
