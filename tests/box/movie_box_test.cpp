/*
 * Builds small "moov" boxes byte by byte and checks what ParseMovie leaves in the parser:
 * timescale and duration, the redirects of reference movies, and the contents of zlib-compressed
 * movies. A test wraps the bytes in a MovieParser, calls EnterBox to put the cursor at the outer
 * box's payload, and hands the returned span to ParseMovie. Error messages and the cursor's source
 * are checked beside the result, because some failures report a message and others do not, and a
 * compressed movie makes the parser read from other bytes for a while.
 */
#include "box/movie_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/box/movie_parse.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ToNanosecondsTest, ConvertsInDoublePrecision) {
  struct Case {
    uint64_t value;
    uint64_t timescale;
    uint64_t expected;
  };
  // The expected value is value / timescale * 10^9 with the fraction cut off: 1001 / 30000 gives
  // 33366666.67 and so 33366666. A result of 2^64 or more does not fit and becomes 2^63, and a
  // zero timescale gives 0 instead of a division by zero.
  const Case cases[] = {
      {48000, 48000, 1000000000},
      {90000, 1000, 90000000000},
      {1, 3, 333333333},                     // truncated toward zero
      {1001, 30000, 33366666},
      {UINT64_MAX, 1, uint64_t{1} << 63},    // 2^64 and above
      {uint64_t{1} << 53, 1000000000, uint64_t{1} << 53},
      {5, 0, 0},                             // no timescale, no time
  };
  for (const Case& c : cases)
    EXPECT_EQ(ToNanoseconds(c.value, c.timescale), c.expected) << c.value << " / " << c.timescale;
}

// Version 1 stores both times and the duration in 64 bits, while the timescale stays at 32. The 80
// zero bytes fill the fixed fields from the rate to the next track ID.
Bytes MovieHeaderV1(uint32_t timescale, uint64_t duration) {
  return FullBox("mvhd", 1, 0, {U64(0), U64(0), U32(timescale), U64(duration), Zeros(80)});
}

TEST(MovieHeaderTest, SetsTimescaleAndDuration) {
  MovieParser version1(Box("moov", {MovieHeaderV1(1000, 90000)}));
  EXPECT_TRUE(ParseMovie(version1.parser, version1.EnterBox()));
  EXPECT_EQ(version1.parser.movieTimescale, 1000u);
  EXPECT_EQ(version1.parser.movie.duration, 90000000000u);

  // 1200 units at 600 per second are 2 seconds; the version 1 header above holds 90000 / 1000 = 90
  // seconds.
  MovieParser version0(Box("moov", {MovieHeaderBox(600, 1200)}));
  EXPECT_TRUE(ParseMovie(version0.parser, version0.EnterBox()));
  EXPECT_EQ(version0.parser.movieTimescale, 600u);
  EXPECT_EQ(version0.parser.movie.duration, 2000000000u);
}

TEST(MovieHeaderTest, ZeroTimescaleFailsWithMessage) {
  MovieParser movie(Box("moov", {MovieHeaderBox(0, 100)}));
  EXPECT_FALSE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_THAT(movie.Messages(), ElementsAre("MP4: mvhd timescale is zero."));
}

TEST(MovieHeaderTest, TruncatedHeaderFailsSilently) {
  // The sizes agree (8 + 100 = 108), but the file ends after the version word and two 32-bit
  // times, just before the timescale. A failed read returns false without a message, unlike a
  // timescale that was read and is zero.
  MovieParser movie(Cat({U32(108), Type("moov"), U32(100), Type("mvhd"), U32(0), U32(0), U32(0)}));
  EXPECT_FALSE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_THAT(movie.Messages(), IsEmpty());
}

TEST(MovieBoxTest, EmptyPayloadAddsNothing) {
  MovieParser movie(Box("moov", Bytes{}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_TRUE(movie.parser.movie.tracks.Empty());
  EXPECT_TRUE(movie.parser.movie.redirects.Empty());
}

// The length field comes from the bytes passed in, so it matches them; a test that needs a false
// length writes the box by hand.
Bytes DataReference(std::string_view type, const Bytes& reference) {
  return FullBox("rdrf", 0, 0, {Type(type), U32(static_cast<uint32_t>(reference.size())), reference});
}

// The length includes the closing zero, which replaces the last fill byte. It must be at least 1,
// because back() on an empty vector is undefined.
Bytes Url(size_t length, char fill) {
  Bytes url(length, static_cast<uint8_t>(fill));
  url.back() = 0;
  return url;
}

TEST(ReferenceMovieTest, RedirectsInFileOrder) {
  const Bytes first = Url(20, 'a');
  const Bytes second = Url(20, 'b');
  // In the first rmda the reference follows an rmdr, in the second it stands alone, so it has to
  // be found in either place.
  MovieParser movie(Box("moov", {MovieHeaderBox(600, 0),
                                 Box("rmra", {Box("rmda", {Box("rmdr", {U32(0), U32(1000)}), DataReference("url ", first)}),
                                              Box("rmda", {DataReference("url ", second)})})}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_TRUE(movie.parser.movie.tracks.Empty());
  ASSERT_EQ(movie.parser.movie.redirects.Count(), 2u);
  EXPECT_EQ(movie.parser.movie.redirects[0].type, "url ");
  EXPECT_EQ(movie.parser.movie.redirects[0].ref, std::string(first.begin(), first.end()));
  EXPECT_EQ(movie.parser.movie.redirects[1].ref, std::string(second.begin(), second.end()));
}

// The limit lies between 8191 bytes, which are kept, and 8192, which are not. Skipping is no
// failure: the next rmda is still read, and its reference lands at index 0.
TEST(ReferenceMovieTest, ReferencesOf8192BytesAndMoreAreSkipped) {
  MovieParser movie(Box("moov", {Box("rmra", {Box("rmda", {DataReference("url ", Url(8192, 'x'))}),
                                              Box("rmda", {DataReference("alis", Url(8191, 'y'))})})}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  ASSERT_EQ(movie.parser.movie.redirects.Count(), 1u);
  EXPECT_EQ(movie.parser.movie.redirects[0].type, "alis");
  EXPECT_EQ(movie.parser.movie.redirects[0].ref.size(), 8191u);
}

// Each outer size is 8 more than the box inside it, and the 100 bytes fit the 176-byte rdrf, so
// the end of the file is what stops the read. No half-read redirect may stay in the list.
TEST(ReferenceMovieTest, TruncatedReferenceFailsTheParse) {
  // The reference claims 100 bytes; the file ends after 10.
  MovieParser movie(Cat({U32(200), Type("moov"), U32(192), Type("rmra"), U32(184), Type("rmda"), U32(176),
                         Type("rdrf"), U32(0), Type("url "), U32(100), Zeros(10)}));
  EXPECT_FALSE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_TRUE(movie.parser.movie.redirects.Empty());
}

// compress2 takes `length` as the room in the buffer and writes back the bytes used. The buffer
// therefore starts at the worst case from compressBound and is cut down afterwards.
Bytes Deflate(const Bytes& bytes) {
  uLongf length = compressBound(bytes.size());
  Bytes out(length);
  EXPECT_EQ(compress2(out.data(), &length, bytes.data(), bytes.size(), 9), Z_OK);
  out.resize(length);
  return out;
}

// The declared size is a separate argument so that tests can make it disagree with what the stream
// inflates to.
Bytes CompressedData(const Bytes& inflated, uint32_t declaredSize) {
  return Box("cmvd", {U32(declaredSize), Deflate(inflated)});
}

// The dcom has to come first: the parser refuses a cmvd whose method it has not read yet.
Bytes CompressedMovie(const Bytes& inflated) {
  return Box("cmov", {Box("dcom", {Type("zlib")}), CompressedData(inflated, static_cast<uint32_t>(inflated.size()))});
}

// An inflated movie that shows it was read: a timescale and a redirect.
Bytes InnerMovie() {
  return Box("moov", {MovieHeaderBox(2400, 4800), Box("rmra", {Box("rmda", {DataReference("url ", Url(12, 'i'))})})});
}

Bytes Chapters(uint64_t start, std::string_view title) {
  return Box("udta", {FullBox("chpl", 1, 0, {U32(0), U8(1), U64(start), PString(title)})});
}

TEST(CompressedMovieTest, InflatedMovieIsParsedAndTheSourceReadAfterwards) {
  // The chapters after the cmov come from the source again.
  MovieParser movie(Box("moov", {CompressedMovie(InnerMovie()), Chapters(50, "after")}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_THAT(movie.Messages(), IsEmpty());
  EXPECT_EQ(movie.parser.movieTimescale, 2400u);
  EXPECT_EQ(movie.parser.movie.duration, 2000000000u);
  ASSERT_EQ(movie.parser.movie.redirects.Count(), 1u);
  EXPECT_EQ(movie.parser.movie.redirects[0].ref.size(), 12u);
  ASSERT_EQ(movie.parser.movie.chapters.Count(), 1u);
  EXPECT_EQ(AsString(movie.parser.movie.chapters[0].title), "after");
  // If the cursor stayed on the inflated bytes, the boxes after the cmov would be read from the
  // wrong place.
  EXPECT_EQ(movie.parser.cursor.Source(), &movie.Source());
}

// The declared size is an upper bound, not a size to match: about 4 GB are declared here and the
// small movie is still accepted. One byte too few is an error, as the "output too small" case
// below shows.
TEST(CompressedMovieTest, DeclaredSizeBeyondWhatInflatesIsHarmless) {
  const Bytes inner = InnerMovie();
  MovieParser movie(Box("moov", {Box("cmov", {Box("dcom", {Type("zlib")}), CompressedData(inner, 0xFFFFFFFF)})}));
  EXPECT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  EXPECT_EQ(movie.parser.movieTimescale, 2400u);
  EXPECT_EQ(movie.parser.movie.redirects.Count(), 1u);
}

TEST(CompressedMovieTest, InflatedTrackKeepsItsTables) {
  TrackSpec video;
  video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF}))};
  video.samples = {Bytes(10, 1), Bytes(20, 2)};
  MovieSpec plan;
  plan.tracks = {video};
  const MovieFile file = BuildMovieFile(plan);
  // Cuts the finished moov out of the built file, so the compressed movie carries real tables
  // whose chunk offsets refer to that file, not to the inflated bytes.
  const auto moovStart = file.bytes.begin() + static_cast<std::ptrdiff_t>(file.movieOffset);
  const Bytes moov(moovStart, moovStart + static_cast<std::ptrdiff_t>(file.movieSize));

  MovieParser movie(Box("moov", {CompressedMovie(moov)}));
  ASSERT_TRUE(ParseMovie(movie.parser, movie.EnterBox()));
  ASSERT_EQ(movie.parser.movie.tracks.Count(), 1u);
  const Mp4Track& track = movie.parser.movie.tracks[0];
  EXPECT_EQ(track.codecTag, FourCC("avc1"));
  EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{10, 20}));
  // Positions in the tables are the file's, as written.
  ASSERT_EQ(track.chunks.size(), 1u);
  EXPECT_EQ(track.chunks[0].offset, file.sampleOffsets[0][0]);
}

// One cmov that must make the parse fail, with the messages expected in the order they are
// reported. An empty list means a failure without a message.
struct CompressedFailure {
  const char* name;
  Bytes cmov;
  std::vector<std::string> messages;
};

TEST(CompressedMovieTest, FailuresAndTheirMessages) {
  const Bytes inner = InnerMovie();
  // When the inner movie fails, its own message comes first and the outer one follows. A
  // compressed movie inside a compressed one is refused with the outer message alone, and a cmvd
  // too short for its 4-byte size field is a plain read failure without a message.
  const CompressedFailure cases[] = {
      {"cmvd before dcom", Box("cmov", {CompressedData(inner, 1000), Box("dcom", {Type("zlib")})}),
       {"MP4: Unsupported header compression method."}},
      {"other method", Box("cmov", {Box("dcom", {Type("gzip")}), CompressedData(inner, 1000)}),
       {"MP4: Unsupported header compression method."}},
      {"output too small",
       Box("cmov", {Box("dcom", {Type("zlib")}), CompressedData(inner, static_cast<uint32_t>(inner.size() - 1))}),
       {"MP4: Failed to uncompress header data."}},
      {"corrupt stream", Box("cmov", {Box("dcom", {Type("zlib")}), Box("cmvd", {U32(1000), Bytes(40, 0x55)})}),
       {"MP4: Failed to uncompress header data."}},
      {"no moov inside", CompressedMovie(Box("free", Zeros(40))), {"MP4: Compressed moov parsing failed."}},
      {"inner movie fails", CompressedMovie(Box("moov", {MovieHeaderBox(0, 0)})),
       {"MP4: mvhd timescale is zero.", "MP4: Compressed moov parsing failed."}},
      {"nested compressed movie", CompressedMovie(Box("moov", {CompressedMovie(inner)})),
       {"MP4: Compressed moov parsing failed."}},
      {"cmvd shorter than its size field", Box("cmov", {Box("dcom", {Type("zlib")}), Box("cmvd", Bytes{0, 0})}), {}},
  };
  for (const CompressedFailure& c : cases) {
    SCOPED_TRACE(c.name);
    MovieParser movie(Box("moov", {c.cmov}));
    EXPECT_FALSE(ParseMovie(movie.parser, movie.EnterBox()));
    EXPECT_EQ(movie.Messages(), c.messages);
    // The file's source must be back after a failure too, even when the error arose while the
    // inflated movie was being parsed.
    EXPECT_EQ(movie.parser.cursor.Source(), &movie.Source());
  }
}

}  // namespace
}  // namespace mp4test
