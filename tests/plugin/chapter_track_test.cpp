// QuickTime chapter tracks: with the extensions on, a text track that another
// track names in "tref"/"chap" gives the chapters when the movie has no
// "chpl" ones, and is never offered as a track; with them off nothing changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/parser_fixture.h"
#include "tests/plugin/read_sequence.h"
#include "tests/plugin/tiny_movies.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/system_code_page.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Chapters = std::vector<std::pair<uint64_t, std::string>>;  // start (100 ns), title

constexpr char kCut[] = "MP4: too many chapters; only the first 10000 are kept.";
constexpr char kNotRead[] = "MP4: the chapter track is not read without a seekable source.";

// A chapter sample as Apple's tools and ffmpeg write it: the length, the
// title, then an "encd" box.
Bytes ChapterSample(const Bytes& title) {
  return Cat({U16(static_cast<uint16_t>(title.size())), title, Box("encd", U32(0x100))});
}

Bytes ChapterReference(std::initializer_list<uint32_t> ids) {
  Bytes list;
  for (uint32_t id : ids) Append(list, U32(id));
  return Box("tref", {Box("chap", list)});
}

Bytes ChapterList(uint64_t start, std::string_view title) {
  return Box("udta", {FullBox("chpl", 1, 0, {U32(0), U8(1), U64(start), U8(static_cast<uint8_t>(title.size())),
                                             Text(title)})});
}

// Four video samples of `sampleSize` bytes, a second each.
TrackSpec VideoTrack(size_t sampleSize = 20) {
  TrackSpec video;
  video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
  video.samples = {Bytes(sampleSize, 0xAA), Bytes(sampleSize, 0xBB), Bytes(sampleSize, 0xCC), Bytes(sampleSize, 0xDD)};
  video.sampleDelta = 1000;
  return video;
}

// A text track of the given samples, each lasting `delta` ms, with a "tx3g"
// entry or a "text" entry in QuickTime's layout.
TrackSpec TextTrack(std::vector<Bytes> samples, const std::string& entry = "text", uint32_t delta = 1000) {
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {entry == "tx3g" ? TimedTextEntry(Cat({U16(1), U16(1), PString("Serif")}))
                                        : QuickTimeTextEntry("Geneva")};
  text.samples = std::move(samples);
  text.sampleDelta = delta;
  return text;
}

std::vector<Bytes> ThreeChapters() {
  return {ChapterSample(Text("Opening")), ChapterSample(Text("Caf\xC3\xA9")), ChapterSample(Text("End"))};
}

const Chapters kThreeChapters = {{0, "Opening"}, {10000000, "Caf\xC3\xA9"}, {20000000, "End"}};

// The video track (id 1) naming the text track (id 2) as its chapters.
MovieSpec ChapterMovie(TrackSpec text) {
  MovieSpec movie;
  movie.tracks = {VideoTrack(), std::move(text)};
  movie.tracks[0].moreTrack = ChapterReference({2});
  return movie;
}

class ChapterTrackTest : public ParserTest {
 protected:
  HRESULT OpenWith(const Bytes& file, bool extensions = true, bool avoidSeeks = false) {
    StartOver();
    EXPECT_EQ(SetExtensions(extensions), S_OK);
    EXPECT_EQ(SetAvoidSeeks(avoidSeeks), S_OK);
    return Open(file);
  }
  HRESULT OpenMovie(const MovieSpec& movie, bool extensions = true, bool avoidSeeks = false) {
    return OpenWith(BuildMovieFile(movie).bytes, extensions, avoidSeeks);
  }
  Chapters ChaptersRead() const {
    Chapters chapters;
    for (const ChapterRecord& record : OpenedMovie().chapters)
      chapters.push_back({record.start, std::string(reinterpret_cast<const char*>(record.title.Data()),
                                                    record.title.Length())});
    return chapters;
  }
  std::vector<uint32_t> CodecTags() const {
    std::vector<uint32_t> tags;
    for (const Mp4Track& track : OpenedMovie().tracks) tags.push_back(track.codecTag);
    return tags;
  }
};

TEST_F(ChapterTrackTest, TheChapterTrackGivesTheChaptersAndIsNotATrack) {
  struct Case {
    const char* what;
    std::string handler;
    std::string entry;
    bool chapterTrackFirst;
    bool movieFirst;
  } cases[] = {
      {"QuickTime text entry", "text", "text", false, true},
      {"tx3g entry", "text", "tx3g", false, true},
      {"sbtl handler", "sbtl", "tx3g", false, true},
      {"named by a later track", "text", "text", true, true},
      {"media data before the movie", "text", "tx3g", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TrackSpec text = TextTrack(ThreeChapters(), c.entry);
    text.handler = c.handler;
    MovieSpec movie = ChapterMovie(text);
    movie.movieFirst = c.movieFirst;
    if (c.chapterTrackFirst) {
      movie.tracks = {text, VideoTrack()};
      movie.tracks[1].moreTrack = ChapterReference({1});
    }
    ASSERT_EQ(OpenMovie(movie), S_OK);
    EXPECT_EQ(ChaptersRead(), kThreeChapters);
    EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));
    EXPECT_THAT(Messages(), IsEmpty());
    const std::vector<DeliveredFrame> frames = ReadAll();
    ASSERT_EQ(frames.size(), 4u);
    for (const DeliveredFrame& frame : frames) EXPECT_EQ(frame.track, 0u);
  }
}

// Titles are UTF-8 (as "chpl" titles are read), or UTF-16 of either byte
// order behind a byte-order mark.
TEST_F(ChapterTrackTest, TitlesInUtf8OrUtf16WithAByteOrderMark) {
  struct Case {
    const char* what;
    Bytes stored;
    std::string title;
  } cases[] = {
      {"UTF-16 big-endian", {0xFE, 0xFF, 0x00, 0x43, 0x00, 0x61, 0x00, 0x66, 0x00, 0xE9}, "Caf\xC3\xA9"},
      {"UTF-16 little-endian", {0xFF, 0xFE, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04}, "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"UTF-16 surrogate pair", {0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
      {"UTF-16 odd last byte", {0xFE, 0xFF, 0x00, 0x41, 0x00}, "A"},
      {"only the mark", {0xFE, 0xFF}, ""},
      {"UTF-8 with its mark", {0xEF, 0xBB, 0xBF, 0x45, 0x6E, 0x64}, "End"},
      {"UTF-8", Text("\xE6\x97\xA5\xE6\x9C\xAC"), "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(OpenMovie(ChapterMovie(TextTrack({ChapterSample(c.stored)}))), S_OK);
    EXPECT_EQ(ChaptersRead(), (Chapters{{0, c.title}}));
  }
}

// Other titles are read in the system ANSI code page, as "chpl" titles are.
TEST_F(ChapterTrackTest, TitlesThatAreNotUtf8AreReadAsChapterListTitles) {
  for (const UINT codePage : SystemCodePagesUnderTest()) {
    SCOPED_TRACE(codePage);
    const SystemCodePage system(codePage);
    ASSERT_EQ(OpenMovie(ChapterMovie(TextTrack({ChapterSample({0x43, 0x61, 0x66, 0xE9})}))), S_OK);
    EXPECT_EQ(ChaptersRead(), (Chapters{{0, codePage == CP_UTF8 ? "Caf\xEF\xBF\xBD" : "Caf\xC3\xA9"}}));
  }
}

// ffmpeg writes both; the "chpl" ones are the chapters, wherever the box lies.
TEST_F(ChapterTrackTest, AChapterListWinsAndTheChapterTrackIsStillNoTrack) {
  MovieSpec after = ChapterMovie(TextTrack(ThreeChapters()));
  after.moreMovie = ChapterList(5000000, "Nero");
  ASSERT_EQ(OpenMovie(after), S_OK);
  EXPECT_EQ(ChaptersRead(), (Chapters{{5000000, "Nero"}}));
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));

  // The list before the tracks: the movie box rebuilt with it first, after
  // the media, which keeps its place.
  MovieSpec before = ChapterMovie(TextTrack(ThreeChapters()));
  before.movieFirst = false;
  const MovieFile built = BuildMovieFile(before);
  const auto movieStart = built.bytes.begin() + static_cast<ptrdiff_t>(built.movieOffset);
  const auto movieEnd = movieStart + static_cast<ptrdiff_t>(built.movieSize);
  const Bytes list = ChapterList(7000000, "First");
  Bytes file(built.bytes.begin(), movieStart);
  Append(file, Cat({U32(static_cast<uint32_t>(built.movieSize + list.size())), Type("moov"), list,
                    Bytes(movieStart + 8, movieEnd)}));
  Append(file, Bytes(movieEnd, built.bytes.end()));
  ASSERT_EQ(OpenWith(file), S_OK);
  EXPECT_EQ(ChaptersRead(), (Chapters{{7000000, "First"}}));
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));
}

// Without the extensions a "tref" changes nothing: the file opens exactly as
// the same file without it, the tx3g chapter track served as timed text.
TEST_F(ChapterTrackTest, WithTheExtensionsOffTheChapterTrackIsReadAsBefore) {
  for (const char* entry : {"text", "tx3g"}) {
    SCOPED_TRACE(entry);
    MovieSpec named = ChapterMovie(TextTrack(ThreeChapters(), entry));
    MovieSpec unnamed = named;
    unnamed.tracks[0].moreTrack.clear();
    // The reference is a box of the track, so the unnamed file is shorter:
    // the frames are compared by their content.
    ASSERT_EQ(OpenMovie(unnamed, false), S_OK);
    const std::vector<uint32_t> plainTags = CodecTags();
    const std::vector<std::string> plainMessages = Messages();
    const std::vector<DeliveredFrame> plainFrames = ReadAll();

    ASSERT_EQ(OpenMovie(named, false), S_OK);
    EXPECT_THAT(ChaptersRead(), IsEmpty());
    EXPECT_EQ(CodecTags(), plainTags);
    EXPECT_EQ(Messages(), plainMessages);
    const std::vector<DeliveredFrame> frames = ReadAll();
    ASSERT_EQ(frames.size(), plainFrames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].track, plainFrames[i].track);
      EXPECT_EQ(frames[i].start, plainFrames[i].start);
      EXPECT_EQ(frames[i].payload, plainFrames[i].payload);
    }
    const std::vector<uint32_t> served = entry == std::string("tx3g")
                                             ? std::vector<uint32_t>{FourCC("avc1"), FourCC("tx3g")}
                                             : std::vector<uint32_t>{FourCC("avc1")};
    EXPECT_EQ(CodecTags(), served);
    // The extensions on without the reference: an ordinary text track.
    ASSERT_EQ(OpenMovie(unnamed, true), S_OK);
    EXPECT_EQ(CodecTags().size(), 2u);
  }
}

// Without seeks the titles come only from the window the scan has loaded or
// loads next, never from a read of their own: a small file gives them all;
// titles beyond the window give no chapters, said once, and the track is
// still no subtitle track.
TEST_F(ChapterTrackTest, WithoutSeeksOnlyTitlesTheWindowHoldsAreRead) {
  ASSERT_EQ(OpenMovie(ChapterMovie(TextTrack(ThreeChapters(), "tx3g")), true, true), S_OK);
  EXPECT_EQ(ChaptersRead(), kThreeChapters);
  EXPECT_THAT(Messages(), IsEmpty());

  // The video's one chunk comes first in the media data and fills more than a window.
  MovieSpec farTitles = ChapterMovie(TextTrack(ThreeChapters(), "tx3g"));
  farTitles.tracks[0] = VideoTrack(1000);
  farTitles.tracks[0].moreTrack = ChapterReference({2});
  ASSERT_EQ(OpenMovie(farTitles, true, true), S_OK);
  EXPECT_THAT(ChaptersRead(), IsEmpty());
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));
  EXPECT_THAT(Messages(), ElementsAre(kNotRead));
  for (const Read& read : DataReads(*source.Get())) EXPECT_EQ(read.requested, ByteCursor::kWindowSize);
}

// Titles right after the movie come with the window the scan reads next;
// titles elsewhere cost one read of exactly their bytes. No byte is read twice.
TEST_F(ChapterTrackTest, TitlesCostNoReadTwice) {
  struct Case {
    const char* what;
    bool movieFirst;
    bool chaptersFirst;  // in the media data
  } cases[] = {
      {"right after the movie", true, true},
      {"after the video after the movie", true, false},
      {"after the video before the movie", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieSpec movie;
    movie.tracks = {VideoTrack(1000), TextTrack(ThreeChapters())};
    movie.tracks[0].moreTrack = ChapterReference({2});
    if (c.chaptersFirst) {
      std::swap(movie.tracks[0], movie.tracks[1]);
      movie.tracks[1].moreTrack = ChapterReference({1});
    }
    movie.movieFirst = c.movieFirst;
    // A movie box larger than a window, its end passed over unread: the
    // titles are in no window the movie walk loaded.
    movie.moreMovie = Box("free", Zeros(3000));
    ASSERT_EQ(OpenMovie(movie, false), S_OK);
    const std::vector<Read> scanOnly = DataReads(*source.Get());
    ASSERT_EQ(OpenMovie(movie), S_OK);
    EXPECT_EQ(ChaptersRead(), kThreeChapters);
    const std::vector<Read> reads = DataReads(*source.Get());
    EXPECT_EQ(FirstReread(reads), -1) << ::testing::PrintToString(reads);
    // Right after the movie: the reads are the scan's own, as without the extensions.
    if (c.chaptersFirst) {
      EXPECT_EQ(reads, scanOnly);
    }
  }
}

// A sample without a title of its own gives no chapter; the others keep their times.
TEST_F(ChapterTrackTest, SamplesWithoutATitleAreSkipped) {
  ASSERT_EQ(OpenMovie(ChapterMovie(TextTrack({
                ChapterSample(Text("one")),
                Bytes{0x00},                          // no room for the length
                Cat({U16(9), Text("short")}),         // a length beyond the sample
                ChapterSample({}),                    // an empty title is a chapter
                Cat({U16(4), Text("five"), Zeros(70000)}),  // more than a title can be
                ChapterSample(Bytes(3000, 0x41)),     // longer than a window
            }))),
            S_OK);
  EXPECT_EQ(ChaptersRead(),
            (Chapters{{0, "one"}, {30000000, ""}, {40000000, "five"}, {50000000, std::string(3000, 'A')}}));
}

// Starts are presentation times: the sample times after the edit list, in
// the track's own timescale.
TEST_F(ChapterTrackTest, StartsFollowTheTimesAndTheEditList) {
  TrackSpec text = TextTrack(ThreeChapters());
  text.timescale = 600;
  text.timeToSample = {{1, 300}, {2, 900}};
  ASSERT_EQ(OpenMovie(ChapterMovie(text)), S_OK);
  EXPECT_EQ(ChaptersRead(), (Chapters{{0, "Opening"}, {5000000, "Caf\xC3\xA9"}, {20000000, "End"}}));

  text.edits = {{3000, 600, 0x10000}};  // the media from 1 s on; earlier times count as 0
  ASSERT_EQ(OpenMovie(ChapterMovie(text)), S_OK);
  EXPECT_EQ(ChaptersRead(), (Chapters{{0, "Opening"}, {0, "Caf\xC3\xA9"}, {10000000, "End"}}));

  text.edits = {{2000, -1, 0x10000}, {3000, 0, 0x10000}};  // two seconds of nothing first
  ASSERT_EQ(OpenMovie(ChapterMovie(text)), S_OK);
  EXPECT_EQ(ChaptersRead(), (Chapters{{20000000, "Opening"}, {25000000, "Caf\xC3\xA9"}, {40000000, "End"}}));
}

// One limit for every source of chapters, with the message "chpl" gives.
TEST_F(ChapterTrackTest, AChapterTrackGivesAtMostTenThousandChapters) {
  // Samples without a title count: a few bytes of tables cannot make the
  // walk over them long. Four billion samples of one byte, in one chunk.
  Bytes file = BuildMovieFile(ChapterMovie(TextTrack({Bytes{}}))).bytes;
  const auto patch = [&](std::string_view type, size_t offset, uint32_t value) {
    const std::string bytes(file.begin(), file.end());
    const size_t at = bytes.rfind(std::string(type)) + 4 + offset;
    const Bytes field = U32(value);
    std::copy(field.begin(), field.end(), file.begin() + static_cast<ptrdiff_t>(at));
  };
  patch("stsz", 4, 1);            // every sample one byte
  patch("stsz", 8, 0xFFFFFFFF);   // sample count
  patch("stts", 8, 0xFFFFFFFF);   // the count of the one time run
  patch("stsc", 12, 0xFFFFFFFF);  // samples in the one chunk
  ASSERT_EQ(OpenWith(file), S_OK);
  EXPECT_THAT(ChaptersRead(), IsEmpty());
  EXPECT_THAT(Messages(), ElementsAre(kCut));

  for (const uint32_t count : {10000u, 10001u}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(OpenMovie(ChapterMovie(TextTrack(std::vector<Bytes>(count, U16(0)), "text", 1))), S_OK);
    ASSERT_EQ(ChaptersRead().size(), 10000u);
    EXPECT_EQ(ChaptersRead().back().first, 9999u * 10000u);
    EXPECT_EQ(Messages(), count == 10000u ? std::vector<std::string>{} : std::vector<std::string>{kCut});
  }
}

// Only text tracks are chapter tracks: a named video track (the chapter
// images of an enhanced podcast) is a track as before. Of two named text
// tracks the first in the file gives the titles; neither is offered. A text
// track no one names is a subtitle track.
TEST_F(ChapterTrackTest, OnlyNamedTextTracksAreChapterTracksAndTheFirstGivesTheTitles) {
  MovieSpec movie;
  movie.tracks = {VideoTrack(), TextTrack(ThreeChapters()), TextTrack({ChapterSample(Text("link"))}, "tx3g"),
                  VideoTrack(), TextTrack({ChapterSample(Text("subtitle"))}, "tx3g")};
  movie.tracks[0].moreTrack = ChapterReference({4, 3, 2});
  ASSERT_EQ(OpenMovie(movie), S_OK);
  EXPECT_EQ(ChaptersRead(), kThreeChapters);
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1"), FourCC("avc1"), FourCC("tx3g")));
}

// One Open reads the samples of one chapter track at most: of two movie boxes
// (each walked, its tracks kept), the first one's chapter track is read
// even when it gives no chapter, and the second one's is not, so that many
// movie boxes cannot each cost a walk over a chapter track.
TEST_F(ChapterTrackTest, OneChapterTrackIsReadPerOpen) {
  MovieSpec untitled = ChapterMovie(TextTrack({Bytes{0}}));
  MovieSpec titled = ChapterMovie(TextTrack(ThreeChapters()));
  untitled.movieFirst = titled.movieFirst = false;
  const MovieFile first = BuildMovieFile(untitled);
  const MovieFile second = BuildMovieFile(titled);
  const auto movieOf = [](const MovieFile& file) {
    const auto start = file.bytes.begin() + static_cast<ptrdiff_t>(file.movieOffset);
    return Bytes(start, start + static_cast<ptrdiff_t>(file.movieSize));
  };
  // The second file's media, then both movie boxes.
  const Bytes media(second.bytes.begin(), second.bytes.begin() + static_cast<ptrdiff_t>(second.movieOffset));
  ASSERT_EQ(OpenWith(Cat({media, movieOf(second)})), S_OK);
  ASSERT_EQ(ChaptersRead(), kThreeChapters);
  ASSERT_EQ(OpenWith(Cat({media, movieOf(first), movieOf(second)})), S_OK);
  EXPECT_THAT(ChaptersRead(), IsEmpty());
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1"), FourCC("avc1")));
}

// The titles lie in the file also when the movie header is compressed.
TEST_F(ChapterTrackTest, ACompressedMovieHeaderReadsTheTitlesFromTheFile) {
  MovieSpec movie = ChapterMovie(TextTrack(ThreeChapters()));
  movie.movieFirst = false;  // the media keeps its place when the header changes size
  const MovieFile built = BuildMovieFile(movie);
  const auto movieStart = built.bytes.begin() + static_cast<ptrdiff_t>(built.movieOffset);
  const Bytes movieBox(movieStart, movieStart + static_cast<ptrdiff_t>(built.movieSize));
  Bytes file(built.bytes.begin(), movieStart);
  Append(file, Box("moov", {CompressedMovie(movieBox, static_cast<uint32_t>(movieBox.size()))}));
  ASSERT_EQ(OpenWith(file), S_OK);
  EXPECT_EQ(ChaptersRead(), kThreeChapters);
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));
}

// A fragmented movie's tracks wait for its fragments; the chapter track is
// taken once they are complete, and is no track either.
TEST_F(ChapterTrackTest, AFragmentedMovieTakesItsChapterTrackOnceTheTracksAreComplete) {
  MovieSpec movie = ChapterMovie(TextTrack(ThreeChapters()));
  const Bytes trex = FullBox("trex", 0, 0, {U32(1), U32(1), U32(0), U32(0), U32(0)});
  movie.moreMovie = Box("mvex", {trex});
  ASSERT_EQ(OpenMovie(movie), S_OK);
  EXPECT_EQ(ChaptersRead(), kThreeChapters);
  EXPECT_THAT(CodecTags(), ElementsAre(FourCC("avc1")));
  EXPECT_EQ(ReadAll().size(), 4u);
}

}  // namespace
}  // namespace mp4test
