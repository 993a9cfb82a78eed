/*
 * Checks how an "mp4s" subtitle entry becomes a track of a known subtitle kind, and how the raw
 * palette of a VobSub track becomes the text of an idx header. The first half builds "esds" boxes
 * with Esds and passes them through ReadSubtitleEntry, which sets the codec tag and private data
 * or drops the track. The second half starts from tracks that already hold a palette and runs
 * BuildVobSubHeader, which replaces the palette with the header text and may also correct the
 * display size.
 */
#include "subtitle/vobsub.h"

#include <gtest/gtest.h>

#include "tests/subtitle/subtitle_fixture.h"

namespace mp4test {
namespace {

// An "esds" box with an ES_Descriptor, a DecoderConfigDescriptor of the given
// objectTypeIndication, and a DecoderSpecificInfo when `specificInfo` is given.
Bytes Esds(uint8_t objectTypeIndication, const Bytes* specificInfo) {
  // Thirteen fixed bytes: object type, stream type byte, 24-bit buffer size and two 32-bit
  // bitrates.
  Bytes config = Cat({U8(objectTypeIndication), U8(0x38), U24(0), U32(0), U32(0)});
  Bytes info;
  // Each descriptor length is one byte, and MPEG-4 uses only its lower seven bits for the value.
  // The outermost length is 20 plus the size of the specific info, so that info may have at most
  // 107 bytes; a 64-byte palette gives 84.
  if (specificInfo) info = Cat({U8(5), U8(static_cast<uint8_t>(specificInfo->size())), *specificInfo});
  const Bytes decoderConfig = Cat({U8(4), U8(static_cast<uint8_t>(config.size() + info.size())), config, info});
  return FullBox("esds", 0, 0,
                 {U8(3), U8(static_cast<uint8_t>(3 + decoderConfig.size())), U16(1), U8(0), decoderConfig});
}

// A palette entry as files store it: 0, Y, Cr, Cb.
Bytes PaletteEntry(uint8_t y, uint8_t cb, uint8_t cr) { return Cat({U8(0), U8(y), U8(cr), U8(cb)}); }

// Sixteen entries: the given ones, then black.
Bytes Palette(std::initializer_list<Bytes> entries) {
  // Sixteen entries of four bytes make 64. The loop below only fills up, so more than sixteen
  // given entries would make a longer palette.
  Bytes palette;
  for (const Bytes& entry : entries) Append(palette, entry);
  while (palette.size() < 64) Append(palette, PaletteEntry(16, 128, 128));
  return palette;
}

struct EntryRead {
  TrackOutcome outcome;
  Mp4Track track;
};

// The "mp4s" entry's payload from offset 16 on is `bytes`.
EntryRead ReadEntry(const Bytes& bytes, uint32_t entryType = FourCC("mp4s")) {
  ParserOverBytes fixture(bytes);
  EntryRead read{TrackOutcome::Kept, Mp4Track{}};
  // The codec tag goes in as the entry's own type and, when the track is kept, comes out as the
  // subtitle kind.
  read.track.handlerType = FourCC("subp");
  read.track.codecTag = entryType;
  read.outcome = ReadSubtitleEntry(fixture.parser, read.track, BoxSpan{0, bytes.size()});
  return read;
}

TEST(ReadSubtitleEntry, TheObjectTypeChoosesTheSubtitleKind) {
  // The text kinds must pass this on unchanged as private data.
  const Bytes info = Text("[Script Info]");
  struct Case {
    uint8_t objectType;
    uint32_t entryType;
  };
  for (const Case& c : {Case{0xD0, FourCC("ass ")}, Case{0xD1, FourCC("ssa ")}, Case{0xD2, FourCC("srt ")},
                        Case{0xDF, FourCC("usf ")}}) {
    SCOPED_TRACE(c.objectType);
    EntryRead read = ReadEntry(Esds(c.objectType, &info));
    ASSERT_EQ(read.outcome, TrackOutcome::Kept);
    EXPECT_EQ(read.track.codecTag, c.entryType);
    EXPECT_EQ(AsString(read.track.codecPrivate), "[Script Info]");
  }
  // A text kind without DecoderSpecificInfo is kept with no private data.
  EntryRead bare = ReadEntry(Esds(0xD2, nullptr));
  EXPECT_EQ(bare.outcome, TrackOutcome::Kept);
  EXPECT_EQ(bare.track.codecTag, FourCC("srt "));
  EXPECT_TRUE(bare.track.codecPrivate.Empty());
}

TEST(ReadSubtitleEntry, OtherEntriesAndObjectTypesAreDropped) {
  // The palette is complete, so each drop comes from the entry type, the object type or the
  // missing "esds", not from the palette.
  const Bytes palette = Palette({});
  EXPECT_EQ(ReadEntry(Esds(0xE0, &palette), FourCC("mp4v")).outcome, TrackOutcome::Dropped);
  EXPECT_EQ(ReadEntry(Esds(0x40, &palette)).outcome, TrackOutcome::Dropped);
  EXPECT_EQ(ReadEntry(Esds(0xE1, &palette)).outcome, TrackOutcome::Dropped);
  EXPECT_EQ(ReadEntry(Box("free", Esds(0xE0, &palette))).outcome, TrackOutcome::Dropped);  // no esds
}

TEST(ReadSubtitleEntry, VobSubNeedsAFullPalette) {
  Bytes palette = Palette({});
  EntryRead read = ReadEntry(Esds(0xE0, &palette));
  EXPECT_EQ(read.outcome, TrackOutcome::Kept);
  EXPECT_EQ(read.track.codecTag, FourCC("vobs"));
  EXPECT_EQ(read.track.codecPrivate.Length(), 64u);

  // 63 bytes, one short of sixteen entries. Unlike the text kinds, VobSub is also dropped when the
  // specific info is missing altogether.
  palette.pop_back();
  EXPECT_EQ(ReadEntry(Esds(0xE0, &palette)).outcome, TrackOutcome::Dropped);
  EXPECT_EQ(ReadEntry(Esds(0xE0, nullptr)).outcome, TrackOutcome::Dropped);
}

// A track as it stands before the header is built: private data is still the raw palette, and
// width and height are 16.16 fixed point.
Mp4Track VobSubTrack(const Bytes& palette, uint32_t width, uint32_t height) {
  Mp4Track track;
  track.handlerType = FourCC("subp");
  track.codecTag = FourCC("vobs");
  track.displayWidth = width;
  track.displayHeight = height;
  track.codecPrivate = BytesRef(palette);
  return track;
}

// Changes the track it is given: the private data is overwritten and the display size may be, so
// tests can check the track's fields after the call.
std::string HeaderOf(Mp4Track& track) {
  OwnedContext owned;
  OpenContext& parser = owned.context;
  EXPECT_EQ(BuildVobSubHeader(parser, track), TrackOutcome::Kept);
  return AsString(track.codecPrivate);
}

// Returns the line without its newline, or an empty string when the header has no palette line.
std::string PaletteLine(const std::string& header) {
  const size_t start = header.find("palette: ");
  if (start == std::string::npos) return std::string();
  return header.substr(start, header.find('\n', start) - start);
}

// Luma 16 to 235 is stretched to 0 to 255: 162 gives (162 - 16) * 255 / 219 = 170, which is aa.
// Luma 255 and 0 lie outside that range and are clamped to ffffff and 000000. The last given entry
// has strong Cb and low Cr, so red and green end at 00 while blue reaches fc, just below the
// limit.
TEST(BuildVobSubHeader, WritesTheIdxHeaderWithTheConvertedPalette) {
  // Red is (Y, Cb, Cr) = (81, 90, 240), stored as 00 51 f0 5a.
  const Bytes palette = Palette({PaletteEntry(16, 128, 128), PaletteEntry(235, 128, 128), PaletteEntry(162, 128, 128),
                                 PaletteEntry(81, 90, 240), PaletteEntry(255, 128, 128), PaletteEntry(0, 128, 128),
                                 PaletteEntry(40, 239, 109)});
  ASSERT_EQ(Bytes(palette.begin() + 12, palette.begin() + 16), (Bytes{0x00, 0x51, 0xF0, 0x5A}));
  Mp4Track track = VobSubTrack(palette, 720u << 16, 480u << 16);

  const std::string header = HeaderOf(track);

  EXPECT_EQ(header,
            "size: 720x480\n"
            "org: 0, 0\n"
            "scale: 100%, 100%\n"
            "alpha: 100%\n"
            "smooth: OFF\n"
            "fadein/out: 50, 50\n"
            "align: OFF at LEFT TOP\n"
            "time offset: 0\n"
            "forced subs: OFF\n"
            "palette: 000000, ffffff, aaaaaa, ff0000, ffffff, 000000, 0000fc, 000000, 000000, 000000, 000000, "
            "000000, 000000, 000000, 000000, 000000\n"
            "custom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000");
  // "palette: " is 9 characters, sixteen colours take 96 and fifteen separators 30, together 135.
  EXPECT_EQ(PaletteLine(header).size(), 135u);
}

// If either dimension is 0, both are replaced, even when the other one was given. The new size is
// also stored in the track, as 720 and 576 shifted left by 16. In the last case 0x0780C000 is
// 1920.75: the header shows 1920, while the track keeps its fraction.
TEST(BuildVobSubHeader, AMissingSizeBecomes720By576) {
  const Bytes palette = Palette({});
  struct Case {
    uint32_t width, height;
    const char* line;
    uint32_t keptWidth, keptHeight;
  };
  for (const Case& c : {Case{0, 0, "size: 720x576\n", 0x2D00000, 0x2400000},
                        Case{720u << 16, 0, "size: 720x576\n", 0x2D00000, 0x2400000},
                        Case{0, 1, "size: 720x576\n", 0x2D00000, 0x2400000},
                        Case{0x0780C000, 1080u << 16, "size: 1920x1080\n", 0x0780C000, 1080u << 16}}) {
    SCOPED_TRACE(c.line);
    Mp4Track track = VobSubTrack(palette, c.width, c.height);
    // With a start position of 0, rfind can match only at the beginning, so this checks that the
    // header starts with the line.
    EXPECT_EQ(HeaderOf(track).rfind(c.line, 0), 0u);
    EXPECT_EQ(track.displayWidth, c.keptWidth);
    EXPECT_EQ(track.displayHeight, c.keptHeight);
  }
}

TEST(BuildVobSubHeader, BytesAfterThePaletteDoNotMatter) {
  const Bytes palette = Palette({PaletteEntry(81, 90, 240)});
  Mp4Track exact = VobSubTrack(palette, 1u << 16, 1u << 16);
  // 40 extra bytes make 104; only the first 64 may be used as colours.
  Mp4Track longer = VobSubTrack(Cat({palette, Bytes(40, 0xAB)}), 1u << 16, 1u << 16);
  const std::string header = HeaderOf(exact);
  EXPECT_EQ(HeaderOf(longer), header);
  // The header ends with its last colour, with no newline or zero byte behind it.
  EXPECT_EQ(header.substr(header.size() - 6), "000000");
}

// A track with another codec tag is still Kept, but its private data stays and its zero size is
// not replaced by 720 by 576.
TEST(BuildVobSubHeader, OtherTracksAreLeftAlone) {
  Mp4Track track = VobSubTrack(Text("dsi"), 0, 0);
  track.codecTag = FourCC("srt ");
  EXPECT_EQ(HeaderOf(track), "dsi");
  EXPECT_EQ(track.displayWidth, 0u);
}

}  // namespace
}  // namespace mp4test
