#include "box/chapters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "box/movie_box.h"
#include "platform/oleauto.h"
#include "platform/win32.h"
#include "tests/box/movie_parse.h"
#include "tests/support/system_code_page.h"

namespace mp4test {
namespace {

using ::testing::IsEmpty;

Bytes Chapter(uint64_t start, const Bytes& title) {
  return Cat({U64(start), U8(static_cast<uint8_t>(title.size())), title});
}

Bytes ChapterList(uint8_t count, const Bytes& entries) {
  return FullBox("chpl", 1, 0, {U32(0), U8(count), entries});
}

bool ParseUserDataBox(MovieParser& movie) { return ParseUserData(movie.parser, movie.EnterBox()); }

TEST(ChapterListTest, ChaptersInFileOrder) {
  MovieParser movie(Box("udta", {Box("meta", Zeros(20)),
                                 ChapterList(3, Cat({Chapter(40000000, Text("Outro")), Chapter(0, Text("Intro")),
                                                     Chapter(20000000, Text("Middle & End"))}))}));
  EXPECT_TRUE(ParseUserDataBox(movie));
  const ChapterArray& chapters = movie.parser.movie.chapters;
  ASSERT_EQ(chapters.Count(), 3u);
  EXPECT_EQ(chapters[0].start, 40000000u);
  EXPECT_EQ(AsString(chapters[0].title), "Outro");
  EXPECT_EQ(chapters[1].start, 0u);
  EXPECT_EQ(AsString(chapters[1].title), "Intro");
  EXPECT_EQ(AsString(chapters[2].title), "Middle & End");
}

TEST(ChapterListTest, NoChaptersAndEmptyTitles) {
  MovieParser none(Box("udta", {ChapterList(0, Bytes{})}));
  EXPECT_TRUE(ParseUserDataBox(none));
  EXPECT_TRUE(none.parser.movie.chapters.Empty());

  MovieParser untitled(Box("udta", {ChapterList(1, Chapter(1640000, Bytes{}))}));
  EXPECT_TRUE(ParseUserDataBox(untitled));
  ASSERT_EQ(untitled.parser.movie.chapters.Count(), 1u);
  ASSERT_NE(untitled.parser.movie.chapters[0].title.Get(), nullptr);
  EXPECT_EQ(untitled.parser.movie.chapters[0].title.Length(), 0u);
}

// A title that is well-formed UTF-8 is UTF-8 whatever the system code page;
// any other title is read in the system ANSI code page.
TEST(ChapterListTest, TitlesAreUtf8WhenWellFormedElseTheAnsiCodePage) {
  struct Case {
    const char* what;
    Bytes stored;
    std::string under1252;
    std::string underUtf8;
  } cases[] = {
      {"UTF-8", {0x43, 0x61, 0x66, 0xC3, 0xA9}, "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"UTF-8 Cyrillic", Text("\xD0\x9F\xD1\x80\xD0\xB8"), "\xD0\x9F\xD1\x80\xD0\xB8",
       "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"Windows-1252", {0x43, 0x61, 0x66, 0xE9}, "Caf\xC3\xA9", "Caf\xEF\xBF\xBD"},
      {"ASCII", Text("Intro"), "Intro", "Intro"},
      // 0x81 is undefined in Windows-1252 (it maps to the C1 control) and a
      // lone 0xC3 is not UTF-8.
      {"neither", {0x81, 0xC3}, "\xC2\x81\xC3\x83", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      // An encoded surrogate is not well-formed UTF-8.
      {"surrogate", {0xED, 0xA0, 0x80}, "\xC3\xAD\xC2\xA0\xE2\x82\xAC",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const UINT codePage : SystemCodePagesUnderTest()) {
    const SystemCodePage system(codePage);
    for (const Case& c : cases) {
      MovieParser movie(Box("udta", {ChapterList(1, Chapter(0, c.stored))}));
      EXPECT_TRUE(ParseUserDataBox(movie));
      ASSERT_EQ(movie.parser.movie.chapters.Count(), 1u);
      EXPECT_EQ(AsString(movie.parser.movie.chapters[0].title), codePage == CP_UTF8 ? c.underUtf8 : c.under1252)
          << c.what << " under " << codePage;
    }
  }
}

TEST(ChapterListTest, EntriesAreReadByCountAndTruncationFails) {
  // The count says 2 but the box holds one entry: the second is read from
  // what follows, here the end of the data.
  MovieParser truncated(Box("udta", {ChapterList(2, Chapter(5, Text("one")))}));
  EXPECT_FALSE(ParseUserDataBox(truncated));
  ASSERT_EQ(truncated.parser.movie.chapters.Count(), 1u);
  EXPECT_EQ(AsString(truncated.parser.movie.chapters[0].title), "one");

  MovieParser header(Cat({U32(20), Type("udta"), U32(12), Type("chpl"), U32(0x01000000)}));
  EXPECT_FALSE(ParseUserDataBox(header));
}

TEST(ChapterListTest, MovieUserDataReachesTheChapterList) {
  MovieParser movie(Box("moov", {Box("udta", {ChapterList(1, Chapter(7, Text("a")))}),
                                 Box("udta", {ChapterList(1, Chapter(8, Text("b")))})}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  ASSERT_EQ(movie.parser.movie.chapters.Count(), 2u);
  EXPECT_EQ(movie.parser.movie.chapters[1].start, 8u);

  MovieParser failing(Cat({Box("moov", {Box("udta", {ChapterList(2, Chapter(7, Text("a")))})})}));
  EXPECT_FALSE(ParseMovie(failing.parser, failing.EnterBox()));
  EXPECT_THAT(failing.Messages(), IsEmpty());
}

// A "udta" of full lists of 255 chapters (and one of the rest) giving
// `count` chapters, each starting at its number.
Bytes UserDataOfChapters(uint32_t count) {
  Bytes lists;
  for (uint32_t first = 0; first < count; first += 255) {
    const uint32_t inList = count - first < 255 ? count - first : 255;
    Bytes entries;
    for (uint32_t i = 0; i < inList; ++i) Append(entries, Chapter(first + i, Text("c")));
    Append(lists, ChapterList(static_cast<uint8_t>(inList), entries));
  }
  return Box("udta", lists);
}

// The array grows by steps of at most 1024 records, so its filling is
// bounded: chapters past the 10000th are skipped, with one message.
TEST(ChapterListTest, ChaptersStopAtTheLimitWithOneMessage) {
  struct Case {
    uint32_t stored;
    uint64_t kept;
    bool reported;
  };
  for (const Case& c : {Case{9999, 9999, false}, Case{10000, 10000, false}, Case{10001, 10000, true},
                        Case{30000, 10000, true}}) {
    SCOPED_TRACE(c.stored);
    MovieParser movie(UserDataOfChapters(c.stored));
    EXPECT_TRUE(ParseUserDataBox(movie));
    const ChapterArray& chapters = movie.parser.movie.chapters;
    ASSERT_EQ(chapters.Count(), c.kept);
    for (uint64_t i = 0; i < chapters.Count(); ++i) ASSERT_EQ(chapters[i].start, i);
    if (c.reported) {
      EXPECT_THAT(movie.Messages(), ::testing::ElementsAre("MP4: too many chapters; only the first 10000 are kept."));
    } else {
      EXPECT_THAT(movie.Messages(), IsEmpty());
    }
  }
}

}  // namespace
}  // namespace mp4test
