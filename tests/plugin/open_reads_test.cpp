// What Open asks of the byte source: the reads of its one 2048-byte window,
// forward through the file, each byte once, and tables that cost only the
// entries the file really holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "box/byte_cursor.h"
#include "tests/plugin/heap_meter.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/plugin/read_sequence.h"
#include "tests/plugin/tiny_movies.h"
#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

constexpr uint32_t kWindow = ByteCursor::kWindowSize;

// The window's reads over the first `end` bytes of a file of `size` bytes,
// one after another from the start.
std::vector<Read> WindowReads(uint64_t end, uint64_t size) {
  std::vector<Read> reads;
  for (uint64_t position = 0; position < end; position += kWindow) {
    const uint64_t left = size > position ? size - position : 0;
    reads.push_back(Read{position, kWindow, static_cast<uint32_t>(left < kWindow ? left : kWindow)});
  }
  return reads;
}

// A movie of one video track of `samples` one-byte samples, a chunk each, so
// that its tables span several windows, then `moreMovie`; the movie comes
// before its media.
MovieFile ManySampleMovie(uint32_t samples, const Bytes& moreMovie = {}) {
  TrackSpec track;
  track.sampleEntries = {VideoSampleEntry("avc1", 320, 240, Box("avcC", Bytes{1, 100, 0, 10}))};
  track.samples.assign(samples, Bytes{7});
  track.samplesPerChunk = 1;
  track.syncSamples = std::vector<uint32_t>{1, samples / 2};
  MovieSpec movie;
  movie.tracks = {track};
  movie.moreMovie = moreMovie;
  return BuildMovieFile(movie);
}

class OpenReadsTest : public ParserTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { ASSERT_EQ(SetExtensions(GetParam()), S_OK); }
};

TEST_P(OpenReadsTest, ASmallFileCostsOneWindowAndTheReadThatFindsItsEnd) {
  // The whole file arrives with the first read; the scan's next header read
  // at the end finds nothing.
  const Bytes file = BuildTinyMovie(TinyMovie{});
  ASSERT_LT(file.size(), kWindow);
  ASSERT_EQ(Open(file), S_OK);
  const std::vector<Read> expected = {{0, kWindow, static_cast<uint32_t>(file.size())},
                                      {file.size(), kWindow, 0}};
  EXPECT_EQ(DataReads(*source.Get()), expected);
}

TEST_P(OpenReadsTest, AMovieOverSeveralWindowsIsReadWindowAfterWindow) {
  const MovieFile file = ManySampleMovie(1500);
  const uint64_t movieEnd = file.movieOffset + file.movieSize;
  ASSERT_GT(movieEnd, 3u * kWindow);
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  ASSERT_EQ(Open(file.bytes), S_OK);
  // Without seeks the scan ends with the movie: exactly the windows up to its last byte.
  EXPECT_EQ(DataReads(*source.Get()), WindowReads(movieEnd, file.bytes.size()));
  ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(OpenedMovie().tracks[0].sampleSizes.size(), 1500u);
  EXPECT_EQ(OpenedMovie().tracks[0].chunks.size(), 1500u);
}

TEST_P(OpenReadsTest, ASeekableSourceIsReadForwardAndOnce) {
  // An "mvex" after the track (as ffmpeg writes fragmented files) is only
  // known at the end of the movie; with the extensions on the track waits
  // for it rather than the movie being read twice.
  const Bytes trex = FullBox("trex", 0, 0, {U32(1), U32(1), U32(0), U32(0), U32(0)});
  for (const Bytes& more : {Bytes{}, Box("mvex", {trex})}) {
    SCOPED_TRACE(more.empty() ? "plain" : "with mvex");
    StartOver();
    ASSERT_EQ(SetExtensions(GetParam()), S_OK);
    const MovieFile file = ManySampleMovie(1500, more);
    ASSERT_EQ(Open(file.bytes), S_OK);
    const std::vector<Read> reads = DataReads(*source.Get());
    EXPECT_EQ(FirstRereadOrBackward(reads), -1) << ::testing::PrintToString(reads);
    ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
    EXPECT_EQ(OpenedMovie().tracks[0].chunks.size(), 1500u);
    EXPECT_EQ(OpenedMovie().tracks[0].syncSamples, (std::vector<uint32_t>{0, 749}));
  }
}

// The table box `type` holding a few entries of `entryBytes` bytes but
// claiming 2^30, its 64-bit size covering the claim.
Bytes ClaimingTable(const char* type, uint32_t entryBytes, const Bytes& fields, const Bytes& entries) {
  constexpr uint64_t kClaimed = uint64_t{1} << 30;
  const uint64_t size = 16 + 4 + fields.size() + 4 + kClaimed * entryBytes;
  return Cat({U32(1), Type(type), U64(size), U32(0), fields, U32(static_cast<uint32_t>(kClaimed)), entries});
}

TEST_P(OpenReadsTest, ATableClaimingMoreEntriesThanTheFileHoldsCostsWhatWasRead) {
  struct Case {
    const char* name;
    std::optional<Bytes> TinyTrack::*table;  // null: one more box in the sample table
    Bytes box;
  };
  const Bytes few = Zeros(96);
  const Case cases[] = {
      {"stsz", &TinyTrack::stsz, ClaimingTable("stsz", 4, U32(0), few)},
      {"stco", &TinyTrack::stco, ClaimingTable("stco", 4, {}, few)},
      {"co64", &TinyTrack::stco, ClaimingTable("co64", 8, {}, few)},
      {"stts", &TinyTrack::stts, ClaimingTable("stts", 8, {}, few)},
      {"stsc", &TinyTrack::stsc, ClaimingTable("stsc", 12, {}, few)},
      {"ctts", nullptr, ClaimingTable("ctts", 8, {}, few)},
      {"stss", nullptr, ClaimingTable("stss", 4, {}, few)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.table ? WithTable(c.table, c.box) : WithSampleTableBox(c.box);
    StartOver();
    ASSERT_TRUE(bag);
    ASSERT_EQ(SetExtensions(GetParam()), S_OK);
    ResetHeapPeak();
    // The entries run out at the end of the file, which fails the parse.
    EXPECT_EQ(Open(file), E_FAIL);
    // Sized from its count, the table alone would take gigabytes.
    EXPECT_LE(HeapPeakSinceReset(), 16 * 1024 + 16 * file.size());
    EXPECT_EQ(FirstRereadOrBackward(DataReads(*source.Get())), -1);
  }
}

// A movie first, then its media: one uncompressed audio track whose one chunk
// claims `frames` frames of 2 bytes while the file ends after `heldFrames`.
Bytes PcmMovieFirst(uint32_t frames, uint32_t heldFrames) {
  TinyTrack track;
  track.handler = "soun";
  track.sampleEntry = SoundSampleEntry("raw ", 1, 16, 8000);
  track.stsz = FullBox("stsz", 0, 0, {U32(2), U32(frames)});
  track.stsc = TableBox("stsc", 1, Cat({U32(1), U32(frames), U32(1)}));
  track.stts = TableBox("stts", 1, Cat({U32(frames), U32(1)}));
  TinyMovie movie;
  movie.tracks = {track};
  const Bytes moov = TinyMovieBox(movie);
  const uint32_t mediaStart = static_cast<uint32_t>(FileTypeBox().size() + moov.size() + 8);
  movie.tracks[0].stco = TableBox("stco", 1, U32(mediaStart));
  return Cat({FileTypeBox(), TinyMovieBox(movie), Box("mdat", Bytes(2 * heldFrames, 0x11))});
}

TEST_P(OpenReadsTest, WithoutSeeksAudioPastTheEndIsNotLookedForWhenItCostsLittle) {
  // 20,000 frames claimed, 1,000 there: three blocks of 8192 frames at most,
  // so the end of the data is not searched for and the reads stay the window's.
  const Bytes file = PcmMovieFirst(20000, 1000);
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  ASSERT_EQ(Open(file), S_OK);
  EXPECT_EQ(FirstRereadOrBackward(DataReads(*source.Get())), -1);
  for (const Read& read : DataReads(*source.Get())) EXPECT_EQ(read.requested, kWindow);
  ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(OpenedMovie().tracks[0].sampleSizes, (std::vector<uint32_t>{16384, 16384, 7232}));
}

TEST_P(OpenReadsTest, WithASeekableSourceAudioIsCutToTheFramesTheFileHolds) {
  const Bytes file = PcmMovieFirst(20000, 1000);
  ASSERT_EQ(Open(file), S_OK);
  EXPECT_EQ(FirstReread(DataReads(*source.Get())), -1);
  ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(OpenedMovie().tracks[0].sampleSizes, (std::vector<uint32_t>{2000}));
}

TEST_P(OpenReadsTest, WithoutSeeksAudioClaimingFarMoreThanTheFileIsCutToWhatWasRead) {
  // 2^32 - 1 frames would be half a million blocks: one read where the
  // claimed data would end shows it is not there, and the blocks are cut from
  // the bytes the window has shown, never by reading backwards.
  const Bytes file = PcmMovieFirst(0xFFFFFFFF, 1000);
  const uint64_t mediaStart = file.size() - 2000;
  ASSERT_GT(file.size(), kWindow);
  ASSERT_EQ(SetAvoidSeeks(true), S_OK);
  ResetHeapPeak();
  ASSERT_EQ(Open(file), S_OK);
  EXPECT_LE(HeapPeakSinceReset(), 16 * 1024 + 16 * file.size());
  const std::vector<Read> expected = {{0, kWindow, kWindow}, {mediaStart + 2 * uint64_t{0xFFFFFFFF} - 1, 1, 0}};
  EXPECT_EQ(DataReads(*source.Get()), expected);
  ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(OpenedMovie().tracks[0].sampleSizes, (std::vector<uint32_t>{static_cast<uint32_t>((kWindow - mediaStart) / 2 * 2)}));
}

INSTANTIATE_TEST_SUITE_P(Extensions, OpenReadsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

std::string ExampleFile() {
  // This file is tests/plugin/ of the source tree.
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "examples" / "example.mp4")
      .string();
}

class RealFileReadsTest : public ParserTest {
 protected:
  // Opens `path` with the settings given and checks that no byte is read
  // twice and, without seeks, that every read goes forward.
  void ExpectReadsOnce(const std::string& path, bool avoidSeeks, bool extensions) {
    SCOPED_TRACE(path + (avoidSeeks ? ", without seeks" : ", seekable") +
                 (extensions ? ", extensions on" : ", extensions off"));
    StartOver();
    ASSERT_TRUE(bag);
    ASSERT_EQ(SetAvoidSeeks(avoidSeeks), S_OK);
    ASSERT_EQ(SetExtensions(extensions), S_OK);
    const Bytes file = ReadWholeFile(path);
    ASSERT_FALSE(file.empty());
    Open(file);
    const std::vector<Read> reads = DataReads(*source.Get());
    EXPECT_EQ(FirstReread(reads), -1) << ::testing::PrintToString(reads);
    if (avoidSeeks) {
      EXPECT_EQ(FirstRereadOrBackward(reads), -1) << ::testing::PrintToString(reads);
    }
  }
};

TEST_F(RealFileReadsTest, EveryFileIsReadOnceAndWithoutSeeksForward) {
  std::vector<std::string> paths = {ExampleFile()};
  for (const std::string& name : MediaFileNames()) paths.push_back(MediaPath(name));
  for (const std::string& path : paths)
    for (bool avoidSeeks : {true, false})
      for (bool extensions : {false, true}) ExpectReadsOnce(path, avoidSeeks, extensions);
}

}  // namespace
}  // namespace mp4test
