// Tiny files whose counts and sizes claim far more than they hold: each is
// opened and played through the parser object in a child process with its
// memory capped, and must end in its defined error or a clean drop while the
// heap it costs stays a small multiple of its size.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/plugin/host_walk.h"
#include "tests/plugin/isolated_run.h"
#include "tests/plugin/tiny_movies.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

constexpr uint32_t kHuge = 0xFFFFFFFF;

// The heap a file may cost: what opening and playing any small file costs,
// plus a small multiple of its size (timed-text events hold some 30 bytes of
// working text per character of the sample).
constexpr uint64_t kFixedAllowance = 16 * 1024;
constexpr uint64_t kPerFileByte = 64;

struct MemoryCase {
  const char* name;
  Bytes file;
  HRESULT open;                      // what Open must return
  const char* message = nullptr;     // the only message reported, or null for none
  HRESULT frameEnd = S_FALSE;        // what ends the frames
  bool avoidSeeks = false;           // opened as from a source that cannot seek
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kNoTracks = "MP4: no supported tracks found.";

// A sample entry whose size field claims `size` bytes, whatever it holds.
Bytes ClaimingEntry(uint32_t size, std::string_view type, const Bytes& body) {
  return RawBox(size, type, Cat({Zeros(6), U16(1), body}));
}

// The fields of a visual sample entry after data_reference_index, then `children`.
Bytes VisualFields(const Bytes& children) {
  return Cat({Zeros(16), U16(16), U16(16), U32(0x00480000), U32(0x00480000), U32(0), U16(1), Zeros(32), U16(24),
              I16(-1), children});
}

// An "mp4a" entry whose esds gives its DecoderSpecificInfo the length `length`.
Bytes AudioWithDecoderInfoLength(uint32_t length) {
  Bytes lengthBytes;
  for (int shift = 21; shift > 0; shift -= 7)
    lengthBytes.push_back(static_cast<uint8_t>(0x80 | ((length >> shift) & 0x7F)));
  lengthBytes.push_back(static_cast<uint8_t>(length & 0x7F));
  const Bytes esds = FullBox("esds", 0, 0,
                             {U8(3), U8(0x80), U16(1), U8(0), U8(4), U8(13), U8(0x40), U8(0x15), U24(0), U32(0), U32(0),
                              U8(5), lengthBytes, U16(0x1210)});
  return SoundSampleEntry("mp4a", 2, 16, 44100, esds);
}

Bytes TextWithSample(const Bytes& sample, uint32_t delta = 1000) {
  return BuildTinyMovie(TimedTextMovie({sample}, delta));
}

Bytes TextWithFonts(const Bytes& fontTable) {
  TinyMovie movie = TimedTextMovie({TimedTextSample("font")});
  movie.tracks[0].sampleEntry = TimedTextEntry(fontTable);
  return BuildTinyMovie(movie);
}

Bytes TextWithEntries(uint32_t count) {
  TinyMovie movie = TimedTextMovie({TimedTextSample("entries")});
  movie.tracks[0].stsd = FullBox("stsd", 0, 0, {U32(count), movie.tracks[0].sampleEntry});
  return BuildTinyMovie(movie);
}

// 2^32 - 1 samples of `size` bytes, all in one chunk and one time run.
TinyTrack HugeConstantSizes(const char* handler, const Bytes& entry, uint32_t size) {
  TinyTrack track;
  track.handler = handler;
  track.sampleEntry = entry;
  track.stsz = FullBox("stsz", 0, 0, {U32(size), U32(kHuge)});
  track.stsc = TableBox("stsc", 1, Cat({U32(1), U32(kHuge), U32(1)}));
  track.stts = TableBox("stts", 1, Cat({U32(kHuge), U32(1)}));
  return track;
}

// The same top-level boxes with the movie before the media data, as a
// source that cannot seek needs them; chunk offsets are left as they are.
Bytes MovieFirst(const Bytes& file) {
  Bytes movie;
  Bytes rest;
  for (size_t at = 0; at + 8 <= file.size();) {
    const size_t size = (size_t{file[at]} << 24) | (size_t{file[at + 1]} << 16) | (size_t{file[at + 2]} << 8) | file[at + 3];
    if (size < 8 || at + size > file.size()) break;
    const bool isMovie = std::string(file.begin() + at + 4, file.begin() + at + 8) == "moov";
    Append(isMovie ? movie : rest, Bytes(file.begin() + at, file.begin() + at + size));
    at += size;
  }
  return Cat({movie, rest});
}

// `chunks` one-sample chunks at the media data whose samples each claim
// 2^32 - 1 bytes: packets of far more frames than the file holds.
TinyTrack HugePacketsInChunks(const Bytes& entry, uint32_t chunks) {
  TinyTrack track;
  track.handler = "soun";
  track.sampleEntry = entry;
  Bytes offsets;
  for (uint32_t i = 0; i < chunks; ++i) Append(offsets, U32(kTinyMediaStart));
  track.stsz = FullBox("stsz", 0, 0, {U32(kHuge), U32(chunks)});
  track.stsc = TableBox("stsc", 1, Cat({U32(1), U32(1), U32(1)}));
  track.stco = TableBox("stco", chunks, offsets);
  track.stts = TableBox("stts", 1, Cat({U32(chunks), U32(1)}));
  return track;
}

Bytes Handler(uint32_t claimedSize) { return RawBox(claimedSize, "hdlr", Cat({U32(0), U32(0), Type("vide")})); }

Bytes StyleRecord(uint16_t start, uint16_t end) {
  return Cat({U16(start), U16(end), U16(1), U8(1), U8(24), U32(0xFF0000FF)});
}

std::vector<MemoryCase> Cases() {
  const Bytes avc1 = VisualFields(RawBox(0x7FFFFF00, "avcC", Bytes{1, 100, 0, 10}));
  const Bytes s263 = VisualFields(RawBox(0x7FFFFF00, "d263", Bytes{1, 2, 3, 4}));
  const Bytes chapters = Box("udta", {FullBox("chpl", 1, 0, {U32(0), U8(255), U64(0), U8(255), Text("title")})});
  const Bytes redirect = Box("rmra", {Box("rmda", {FullBox("rdrf", 0, 0, {Type("url "), U32(8191), Text("http:")})})});
  const Bytes cmvdLength = Box("cmov", {Box("dcom", Type("zlib")), RawBox(0x7FFFFFF0, "cmvd", U32(1000))});
  return {
      // The sample tables: a count beyond the box is refused, which fails the parse.
      {"stsz", WithTable(&TinyTrack::stsz, FullBox("stsz", 0, 0, {U32(0), U32(kHuge), U32(16)})), E_FAIL},
      {"stco", WithTable(&TinyTrack::stco, TableBox("stco", kHuge, U32(kTinyMediaStart))), E_FAIL},
      {"co64", WithTable(&TinyTrack::stco, TableBox("co64", kHuge, U64(kTinyMediaStart))), E_FAIL},
      {"stts", WithTable(&TinyTrack::stts, TableBox("stts", kHuge, Cat({U32(4), U32(40)}))), E_FAIL},
      {"ctts", WithSampleTableBox(TableBox("ctts", kHuge, Cat({U32(4), U32(0)}))), E_FAIL},
      {"stsc", WithTable(&TinyTrack::stsc, TableBox("stsc", kHuge, Cat({U32(1), U32(4), U32(1)}))), E_FAIL},
      {"stss", WithSampleTableBox(TableBox("stss", kHuge, U32(1))), E_FAIL},
      {"stz2_16", WithTable(&TinyTrack::stsz, FullBox("stz2", 0, 0, {U24(0), U8(16), U32(kHuge), U16(16)})), E_FAIL},
      {"stz2_8", WithTable(&TinyTrack::stsz, FullBox("stz2", 0, 0, {U24(0), U8(8), U32(kHuge), U8(16)})), E_FAIL},
      {"stz2_4", WithTable(&TinyTrack::stsz, FullBox("stz2", 0, 0, {U24(0), U8(4), U32(kHuge), U8(0x11)})), E_FAIL},
      // Counts inside boxes that hold them: 2^32 - 1 samples of a constant
      // size play until the data ends; runs that long cost nothing.
      {"constant_stsz", WithTrack(HugeConstantSizes("vide", {}, 16)), S_OK, nullptr, E_FAIL},
      {"stts_run", WithTable(&TinyTrack::stts, TableBox("stts", 1, Cat({U32(kHuge), U32(kHuge)}))), S_OK},
      {"ctts_run", WithSampleTableBox(TableBox("ctts", 1, Cat({U32(kHuge), U32(kHuge)}))), S_OK},
      // PCM blocks are cut only from the frames the file holds.
      {"pcm_blocks", WithTrack(HugeConstantSizes("soun", SoundSampleEntry("raw ", 1, 16, 8000), 2)), S_OK, nullptr,
       S_FALSE},
      // Samples that are packets of frames claim far more frames than they
      // number; without seeks, too, the blocks stop at the bytes seen.
      {"pcm_packets_without_seeks",
       MovieFirst(WithTrack(HugePacketsInChunks(SoundSampleEntry("sowt", 2, 16, 8000), 1000))),
       S_OK, nullptr, S_FALSE, true},
      // The other boxes of a track.
      {"dref", WithTable(&TinyTrack::dataReferences, TableBox("dref", kHuge, FullBox("url ", 0, 1, Bytes{}))), E_FAIL},
      {"dref_empty_entries",
       WithTable(&TinyTrack::dataReferences, TableBox("dref", kHuge, Cat({RawBox(0, "url "), RawBox(0, "url ")}))),
       E_FAIL},
      {"hdlr_64k", WithTable(&TinyTrack::handlerBox, Handler(0xFFF0)), E_FAIL, nullptr, S_FALSE},
      {"hdlr_2g", WithTable(&TinyTrack::handlerBox, Handler(0x7FFFFFF0)), E_FAIL, kNoTracks},
      {"elst", WithTrackBox(Box("edts", {TableBox("elst", kHuge, Zeros(12))})), S_OK},
      {"stsd_text_entries", TextWithEntries(kHuge), E_FAIL, kNoTracks},
      // Codec configurations whose boxes claim more than the file holds.
      {"avcC", WithEntry("vide", ClaimingEntry(0x7FFFFFF0, "avc1", avc1)), E_FAIL},
      {"d263", WithEntry("vide", ClaimingEntry(0x7FFFFFF0, "s263", s263)), E_FAIL},
      {"esds_length", WithEntry("soun", AudioWithDecoderInfoLength(0x0FFFFFFF)), E_FAIL, kNoTracks},
      // Movie boxes.
      {"chpl", WithMovieBoxes(chapters), E_FAIL},
      {"rdrf", WithMovieBoxes(redirect), E_FAIL},
      {"cmvd_declared_size", WithMovieBoxes(CompressedMovie(TinyMovieBox(TinyMovie{}), kHuge), false), S_OK, nullptr,
       S_FALSE},
      {"cmvd_length", WithMovieBoxes(cmvdLength, false), E_FAIL, nullptr, S_FALSE},
      // Timed text: the font table of the entry, and the modifier boxes of a
      // sample, which only frame reading converts.
      {"ftab_fonts", TextWithFonts(Cat({U16(0xFFFF), U16(1), PString("Serif")})), E_FAIL, kNoTracks},
      {"ftab_font_name", TextWithFonts(Cat({U16(1), U16(1), U8(255), Text("Serif")})), E_FAIL, kNoTracks},
      {"styl", TextWithSample(TimedTextSample("styled", Box("styl", {U16(0xFFFF), StyleRecord(0, 3)}))), S_OK},
      {"krok", TextWithSample(TimedTextSample("karaoke", Box("krok", {U32(0), U16(0xFFFF), U32(500), U16(0), U16(4)}))),
       S_OK},
      {"blnk", TextWithSample(TimedTextSample("blink", Box("blnk", {U16(0), U16(5)})), kHuge / 2), S_OK},
      {"long_text", TextWithSample(TimedTextSample(std::string(250, 'a'), Box("styl", {U16(1), StyleRecord(0, 250)}))),
       S_OK},
      {"text_length", TextWithSample(Cat({U16(0xFFFF), Text("short")})), S_OK},
  };
}

class BoundedMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(BoundedMemory, EndsCleanlyWithinASmallMultipleOfTheFile) {
  const MemoryCase& c = GetParam();
  const Bytes& file = c.file;
  WalkOptions options;
  options.frameBudget = static_cast<uint32_t>(16 * file.size());
  options.avoidSeeks = c.avoidSeeks;
  const Isolated<WalkReport> run = RunIsolated<WalkReport>([&] { return WalkFile(file, options); });
  ASSERT_TRUE(run.Returned()) << run.Describe();
  const WalkReport& report = run.result;
  EXPECT_EQ(report.open, c.open) << Describe(report);
  EXPECT_EQ(report.messages, c.message ? 1u : 0u) << report.firstMessage;
  if (c.message) {
    EXPECT_STREQ(report.firstMessage, c.message);
  }
  EXPECT_EQ(report.frameEnd, c.frameEnd) << Describe(report);
  EXPECT_EQ(report.brokenPromises, 0u);
  const uint64_t bound = kFixedAllowance + kPerFileByte * file.size();
  EXPECT_LE(run.heapPeak, bound) << "a " << file.size() << "-byte file may cost at most " << kFixedAllowance << " + "
                                 << kPerFileByte << " x its size = " << bound << " heap bytes";
}

INSTANTIATE_TEST_SUITE_P(HugeCounts, BoundedMemory, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mp4test
