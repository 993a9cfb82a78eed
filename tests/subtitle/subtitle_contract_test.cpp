// Timed-text and VobSub behaviour across whole movie walks: the script
// headers, given once every movie box has added its tracks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "plugin/open_scan.h"
#include "subtitle/timed_text_setup.h"
#include "tests/subtitle/subtitle_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using ::testing::HasSubstr;

TrackSpec TextTrack() {
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {Tx3gEntry(Tx3gFields{}, U16(0))};
  text.samples = {Tx3gSample(Text("a"))};
  return text;
}

TrackSpec VideoTrack(uint16_t width, uint16_t height) {
  TrackSpec video;
  video.width = width;
  video.height = height;
  video.sampleEntries = {VideoSampleEntry("avc1", width, height, Box("avcC", Bytes{1, 2, 3}))};
  video.samples = {Bytes(10, 0xAA)};
  return video;
}

// The "moov" box of a file holding these tracks (its chunk offsets point into
// that file's data, which the header tests never read).
Bytes MovieBox(std::vector<TrackSpec> tracks) {
  MovieSpec movie;
  movie.tracks = std::move(tracks);
  const MovieFile file = BuildMovieFile(movie);
  const auto start = file.bytes.begin() + static_cast<std::ptrdiff_t>(file.movieOffset);
  return Bytes(start, start + static_cast<std::ptrdiff_t>(file.movieSize));
}

// Hands every top-level "moov" to ParseMovie and then finishes the timed
// text, as the top-level scan does.
void ParseMovies(OpenContext& parser, uint64_t fileSize) {
  BoxWalk walk(parser.cursor, BoxSpan{0, fileSize});
  BoxHeader box;
  while (walk.NextOfType(FourCC("moov"), box)) {
    ASSERT_TRUE(ParseMovie(parser, walk.Child()));
  }
  FinishTimedTextTracks(parser.movie.tracks);
}

std::string PlayResLines(int x, int y) {
  return "PlayResX: " + std::to_string(x) + "\nPlayResY: " + std::to_string(y) + "\n";
}

void ExpectPlayRes(const Mp4Track& text, int x, int y) {
  EXPECT_EQ(text.codecTag, FourCC("tx3g"));
  EXPECT_EQ(text.PlayResX(), x);
  EXPECT_EQ(text.PlayResY(), y);
  EXPECT_THAT(AsString(text.codecPrivate), HasSubstr(PlayResLines(x, y)));
}

TEST(TimedTextAcrossMovieBoxes, TheFirstVideoTrackOfAnyMovieBoxSizesEveryTextTrack) {
  // A video track in a later movie box resizes the text of an earlier one;
  // once there is a video track, later ones change nothing.
  const Bytes file = Cat({MovieBox({TextTrack()}), MovieBox({VideoTrack(1280, 720), TextTrack()}),
                          MovieBox({VideoTrack(320, 240), TextTrack()})});
  ParserOverBytes over(file);
  ParseMovies(over.parser, file.size());
  ASSERT_EQ(over.parser.movie.tracks.Count(), 5u);
  for (uint64_t i : {0u, 2u, 4u}) {
    SCOPED_TRACE(i);
    ExpectPlayRes(over.parser.movie.tracks[i], 1280, 720);
  }
}

TEST(TimedTextAcrossMovieBoxes, OpensScanGivesTheHeadersAfterEveryMovieBox) {
  // The scan, not a test's stand-in for it: strict and extended alike.
  const Bytes file = Cat({MovieBox({TextTrack()}), MovieBox({VideoTrack(1280, 720), TextTrack()})});
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions);
    ParserOverBytes over(file);
    over.parser.extensions = extensions;
    ASSERT_EQ(ScanTopLevelBoxes(over.parser), S_OK);
    ASSERT_EQ(over.parser.movie.tracks.Count(), 3u);
    for (uint64_t i : {0u, 2u}) {
      SCOPED_TRACE(i);
      ExpectPlayRes(over.parser.movie.tracks[i], 1280, 720);
    }
  }
}

TEST(TimedTextAcrossMovieBoxes, TheMovieWalksLeaveTheHeadersToOnePassAfterThem) {
  // Redoing the headers of all earlier tracks at each of many movie boxes
  // made such files take quadratic time to open: the walks give none, and
  // the one pass after them gives each track its header.
  Bytes file = MovieBox({TextTrack(), TextTrack()});
  for (int i = 0; i < 50; ++i) Append(file, Box("moov", Bytes{}));
  Append(file, MovieBox({TextTrack()}));
  ParserOverBytes over(file);
  BoxWalk walk(over.parser.cursor, BoxSpan{0, file.size()});
  BoxHeader box;
  while (walk.Next(box)) {
    ASSERT_EQ(box.type, FourCC("moov"));
    ASSERT_TRUE(ParseMovie(over.parser, walk.Child()));
    EXPECT_EQ(over.parser.movie.tracks[0].codecPrivate.Get(), nullptr);
  }
  ASSERT_EQ(over.parser.movie.tracks.Count(), 3u);
  FinishTimedTextTracks(over.parser.movie.tracks);
  for (uint64_t i = 0; i < 3; ++i) ExpectPlayRes(over.parser.movie.tracks[i], 640, 480);
}

TEST(TimedTextAcrossMovieBoxes, AnEmptyMovieBoxStillFinishesTracksAlreadyInTheList) {
  Mp4Track text;
  text.handlerType = FourCC("text");
  text.codecTag = FourCC("tx3g");
  Mp4Track video;
  video.handlerType = FourCC("vide");
  video.displayWidth = 800u << 16;
  video.displayHeight = 600u << 16;
  const Bytes file = Box("moov", Bytes{});
  ParserOverBytes over(file);
  over.parser.movie.tracks.Append(std::move(text));
  over.parser.movie.tracks.Append(std::move(video));
  ParseMovies(over.parser, file.size());
  ExpectPlayRes(over.parser.movie.tracks[0], 800, 600);
}

TEST(TimedTextAcrossMovieBoxes, AListBuiltAgainIsFinishedAfresh) {
  // A failed Open clears the lists and a later Open builds them again.
  const Bytes first = MovieBox({VideoTrack(320, 240), TextTrack(), TextTrack()});
  ParserOverBytes over(Cat({first, MovieBox({TextTrack(), TextTrack(), TextTrack(), VideoTrack(1280, 720)})}));
  BoxWalk walk(over.parser.cursor, BoxSpan{0, over.Source().Data().size()});
  BoxHeader box;
  ASSERT_TRUE(walk.Next(box));
  ASSERT_TRUE(ParseMovie(over.parser, walk.Child()));
  FinishTimedTextTracks(over.parser.movie.tracks);
  ExpectPlayRes(over.parser.movie.tracks[1], 320, 240);

  over.parser.movie.tracks.Clear();
  ASSERT_TRUE(walk.Next(box));
  ASSERT_TRUE(ParseMovie(over.parser, walk.Child()));
  FinishTimedTextTracks(over.parser.movie.tracks);
  ASSERT_EQ(over.parser.movie.tracks.Count(), 4u);
  for (uint64_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectPlayRes(over.parser.movie.tracks[i], 1280, 720);
  }
}


// An "esds" of objectTypeIndication 0xE0 (VobSub) with a 64-byte palette.
Bytes VobSubEsds() {
  const Bytes palette(64, 0x80);
  const Bytes decoderConfig =
      Cat({U8(4), U8(13 + 2 + 64), U8(0xE0), U8(0x38), U24(0), U32(0), U32(0), U8(5), U8(64), palette});
  return FullBox("esds", 0, 0, {U8(3), U8(static_cast<uint8_t>(3 + decoderConfig.size())), U16(1), U8(0), decoderConfig});
}

// A subpicture track whose one "mp4s" entry declares `entrySize` bytes and
// holds `esds` (possibly running on past the declared end).
Bytes SubpictureMovie(uint32_t entrySize, const Bytes& esds) {
  TrackSpec subpicture;
  subpicture.handler = "subp";
  subpicture.sampleEntries = {Cat({U32(entrySize), Type("mp4s"), Zeros(6), U16(1), esds})};
  subpicture.samples = {Bytes(20, 0x11)};
  MovieSpec movie;
  movie.tracks = {subpicture};
  return BuildMovieFile(movie).bytes;
}

TEST(VobSubEntry, TheEsdsIsReadWithinItsSampleEntry) {
  // Like the audio and video entries: descriptors running past the entry
  // are not taken from whatever follows it.
  const Bytes esds = VobSubEsds();
  const uint32_t whole = static_cast<uint32_t>(16 + esds.size());
  for (uint32_t entrySize : {whole, whole - 30}) {
    SCOPED_TRACE(entrySize);
    const Bytes file = SubpictureMovie(entrySize, esds);
    ParserOverBytes over(file);
    ParseMovies(over.parser, file.size());
    if (entrySize == whole) {
      ASSERT_EQ(over.parser.movie.tracks.Count(), 1u);
      EXPECT_EQ(over.parser.movie.tracks[0].codecTag, FourCC("vobs"));
    } else {
      EXPECT_EQ(over.parser.movie.tracks.Count(), 0u);
    }
  }
}

}  // namespace
}  // namespace mp4test
