// Today's video and compressed audio entries, read with the "Extensions"
// setting on: their codec tags and the private data built from their
// configuration boxes.
#include <gtest/gtest.h>

#include "codec/codec_table.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

class ExtensionEntryTest : public EntryTest {
 protected:
  void SetUp() override { parser.extensions = true; }
};

// Packs the first four characters with the first one in the highest byte, so "av01" becomes
// 0x61763031. The string must hold at least four.
uint32_t Tag(const char* type) {
  return (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) | (uint32_t(uint8_t(type[2])) << 8) |
         uint8_t(type[3]);
}

// Compared byte for byte with the private data, so a box header left in front or a byte lost at
// the end would show.
const Bytes kConfig = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
// Differs from kConfig so that swapping codecPrivate and codecPrivateAlt cannot go unnoticed.
const Bytes kMvcConfig = {0x01, 0x76, 0x00, 0x28};

TEST_F(ExtensionEntryTest, VideoTakesItsConfigurationBox) {
  struct Case {
    const char* type;
    const char* box;
  };
  const Case cases[] = {{"hvc1", "hvcC"}, {"hev1", "hvcC"}, {"av01", "av1C"}, {"avc3", "avcC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The configuration box sits between two others, so it has to be found by its type and not by
    // its place.
    Load(VisualEntry(c.type, 1920, 1080, Cat({Box("colr", Zeros(11)), Box(c.box, kConfig), Box("pasp", Zeros(8))})));
    ASSERT_EQ(ParseVideo(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, Tag(c.type));
    EXPECT_EQ(AsBytes(track.codecPrivate), kConfig);
    EXPECT_EQ(track.codecPrivateAlt.Get(), nullptr);
    EXPECT_EQ(track.widthOrChannels, 1920u);
    EXPECT_EQ(track.heightOrSampleRate, 1080u);

    // Without it the track is dropped, and the parse goes on.
    Load(VisualEntry(c.type, 1920, 1080, Box("pasp", Zeros(8))), Box(c.box, kConfig));
    // The box was still handed to Load, but beside the entry and not among its children, and must
    // not be picked up from there.
    EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
  }
  // Dropping these tracks is silent, "avc3" included, whereas an "avc1" entry without avcC is
  // fatal and leaves a message.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(ExtensionEntryTest, Avc3KeepsAMultiviewConfigurationLikeAvc1) {
  // The btrt box in between makes sure the search goes on after avcC has been found.
  Load(VisualEntry("avc3", 1280, 720, Cat({Box("avcC", kConfig), Box("btrt", Zeros(12)), Box("mvcC", kMvcConfig)})));
  ASSERT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), kConfig);
  EXPECT_EQ(AsBytes(track.codecPrivateAlt), kMvcConfig);
}

TEST_F(ExtensionEntryTest, VpxCarriesNoPrivateData) {
  for (const char* type : {"vp09", "vp08"}) {
    SCOPED_TRACE(type);
    // The vpcC payload is well filled, yet none of it may turn up as private data.
    Load(VisualEntry(type, 640, 360, FullBox("vpcC", 1, 0, {U8(0), U8(10), U8(0x82), Zeros(5)})));
    ASSERT_EQ(ParseVideo(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, Tag(type));
    EXPECT_EQ(track.codecPrivate.Get(), nullptr);
    // Unlike hvcC or av1C for their types, vpcC is not required: the bare entry is kept as well.
    Load(VisualEntry(type, 640, 360));
    EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  }
}

// Camera and editing codecs: their frames describe themselves, so the
// entry's boxes are not read; QuickTime's MPEG-2 types become "mp2v".
TEST_F(ExtensionEntryTest, CameraVideoIsKeptWithoutPrivateDataOnlyWithTheSetting) {
  struct Case {
    const char* type;
    // The codec tag expected on the track. It equals the entry type except for "raw ", which has a
    // key of its own, and the MPEG-2 types, which share "mp2v".
    uint32_t key;
  };
  const Case cases[] = {
      {"jpeg", FourCC("jpeg")}, {"mjpa", FourCC("mjpa")}, {"mjpb", FourCC("mjpb")}, {"apch", FourCC("apch")},
      {"apcn", FourCC("apcn")}, {"apcs", FourCC("apcs")}, {"apco", FourCC("apco")}, {"ap4h", FourCC("ap4h")},
      {"ap4x", FourCC("ap4x")}, {"AVdn", FourCC("AVdn")}, {"AVdh", FourCC("AVdh")}, {"png ", FourCC("png ")},
      {"mjp2", FourCC("mjp2")}, {"rle ", FourCC("rle ")}, {"h263", FourCC("h263")}, {"raw ", kRawVideoKey},
      {"2vuy", FourCC("2vuy")}, {"yuv2", FourCC("yuv2")}, {"v210", FourCC("v210")}, {"m2v1", FourCC("mp2v")},
      {"xd5a", FourCC("mp2v")}, {"xdv7", FourCC("mp2v")}, {"hdv3", FourCC("mp2v")}, {"mx3p", FourCC("mp2v")},
      {"mx5p", FourCC("mp2v")}, {"mx3n", FourCC("mp2v")}, {"mx5n", FourCC("mp2v")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    for (const bool extensions : {false, true}) {
      // Replaces the value from SetUp, so the same entry is parsed once in each mode.
      parser.extensions = extensions;
      // The fiel box is there to be ignored: it must neither prevent the track from being kept nor
      // become private data.
      Load(VisualEntry(c.type, 320, 240, Box("fiel", {U16(0x0100)})));
      if (!extensions) {
        EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
        continue;
      }
      ASSERT_EQ(ParseVideo(), TrackOutcome::Kept);
      EXPECT_EQ(track.codecTag, c.key);
      EXPECT_EQ(track.codecPrivate.Get(), nullptr);
      EXPECT_EQ(track.widthOrChannels, 320u);
    }
  }
}

TEST_F(ExtensionEntryTest, OtherVideoTypesStayAsBefore) {
  for (const char* type : {"m2v2", "mjpc", "mx4p", "hdw1"}) {
    SCOPED_TRACE(type);
    // Some of these are close neighbours of accepted types, such as "m2v2" beside "m2v1" or "mx4p"
    // between "mx3p" and "mx5p", so a match on part of the type would be caught.
    Load(VisualEntry(type, 320, 240, Box("fiel", {U16(0x0100)})));
    EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
  }
  Load(VisualEntry("SVQ3", 320, 240, Box("SMI ", kConfig)));
  ASSERT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), kConfig);
  Load(VisualEntry("avc1", 320, 240, Box("btrt", Zeros(12))));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  // Messages pile up over all the loads of this test, in load order. The SVQ3 track was kept and
  // adds nothing between the skipped types and the avcC failure.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "MP4: track 0: 'm2v2' is not supported; skipped", "MP4: track 0: 'mjpc' is not supported; skipped",
                            "MP4: track 0: 'mx4p' is not supported; skipped", "MP4: track 0: 'hdw1' is not supported; skipped",
                            "MP4: could not find avcC box."}));
}

// --- Opus ---------------------------------------------------------------

Bytes OpusHead(std::initializer_list<Bytes> fields) { return Cat({Text("OpusHead"), Cat(fields)}); }

// dOps stores its numbers with the high byte first and OpusHead with the low byte first, so each
// field is turned round: pre-skip 312 goes from 01 38 to 38 01, and 44100 from 00 00 AC 44 to 44
// AC 00 00. The version is not copied either: 0 in the box becomes 1 in the header.
TEST_F(ExtensionEntryTest, OpusHeadIsBuiltFromDops) {
  struct Case {
    const char* name;
    Bytes dops;
    Bytes head;
  };
  const Case cases[] = {
      // Pre-skip 312, 44100 Hz input, gain -6 dB (Q7.8), family 0.
      {"stereo", {0, 2, 0x01, 0x38, 0x00, 0x00, 0xAC, 0x44, 0xFA, 0x00, 0},
       OpusHead({U8(1), U8(2), Bytes{0x38, 0x01}, Bytes{0x44, 0xAC, 0x00, 0x00}, Bytes{0x00, 0xFA}, U8(0)})},
      // Family 1: stream count, coupled count and one mapping entry per channel follow.
      {"5.1", {0, 6, 0x0F, 0x00, 0x00, 0x00, 0xBB, 0x80, 0x00, 0x00, 1, 4, 2, 0, 4, 1, 2, 3, 5},
       OpusHead({U8(1), U8(6), Bytes{0x00, 0x0F}, Bytes{0x80, 0xBB, 0x00, 0x00}, Bytes{0x00, 0x00}, U8(1),
                 Bytes{4, 2, 0, 4, 1, 2, 3, 5}})},
      // Bytes after the fields of family 0 are not part of the header.
      {"trailing bytes", {0, 1, 0x00, 0x00, 0x00, 0x00, 0xBB, 0x80, 0x01, 0x00, 0, 0xEE, 0xEE},
       OpusHead({U8(1), U8(1), Bytes{0x00, 0x00}, Bytes{0x80, 0xBB, 0x00, 0x00}, Bytes{0x00, 0x01}, U8(0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundFields fields;
    // The entry holds the rate as 16.16 fixed point, so the whole hertz go in the upper half.
    fields.rate = 48000u << 16;
    Load(SoundEntry("Opus", fields, Cat({Box("dOps", c.dops), Box("btrt", Zeros(12))})));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, FourCC("Opus"));
    EXPECT_EQ(AsBytes(track.codecPrivate), c.head);
    // The entry's rate stands even in the first case, whose dOps says 44100. In the same way the
    // count below stays 2 although the "5.1" box says 6.
    EXPECT_EQ(track.sampleRateHz, 48000u);
    EXPECT_EQ(track.widthOrChannels, 2u);  // the entry's count
  }
  // 8 bytes of marker, then 1 + 1 + 2 + 4 + 2 + 1 for version, channels, pre-skip, rate, gain and
  // family.
  EXPECT_EQ(cases[0].head.size(), 19u);
}

TEST_F(ExtensionEntryTest, MalformedOrMissingDopsDropsTheTrack) {
  // Apart from the stated defect the rows are well formed. In the last one, family 1 with 6
  // channels needs 2 + 6 = 8 bytes after the family byte, and only 3 follow.
  const Bytes cases[] = {
      {1, 2, 0x01, 0x38, 0x00, 0x00, 0xAC, 0x44, 0x00, 0x00, 0},          // version 1
      {0, 2, 0x01, 0x38, 0x00, 0x00, 0xAC, 0x44, 0x00, 0x00},             // no family
      {0, 0, 0x01, 0x38, 0x00, 0x00, 0xAC, 0x44, 0x00, 0x00, 0},          // no channels
      {0, 6, 0x0F, 0x00, 0x00, 0x00, 0xBB, 0x80, 0x00, 0x00, 1, 4, 2, 0}, // mapping cut short
  };
  for (const Bytes& dops : cases) {
    SCOPED_TRACE(dops.size());
    Load(SoundEntry("Opus", SoundFields{}, Box("dOps", dops)));
    EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  }
  Load(SoundEntry("Opus", SoundFields{}, Box("btrt", Zeros(12))));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  EXPECT_TRUE(Messages().empty());
}

// --- FLAC ---------------------------------------------------------------

// A STREAMINFO block: 4096-sample blocks, then rate, channels and bit depth.
Bytes StreamInfo(uint32_t rate, uint32_t channels, uint32_t bits, bool last) {
  // From the top: 20 bits of rate, 3 of channels less one, 5 of bit depth less one, 36 of sample
  // count. 96000 Hz, 6 channels and 24 bits give 0x17700B700000BB80. A value too large for its
  // field would spill into the one above it.
  const uint64_t packed = (uint64_t{rate} << 44) | (uint64_t{channels - 1} << 41) | (uint64_t{bits - 1} << 36) | 48000;
  // The first byte is the last-block flag over block type 0. The body must come to the announced
  // 34 bytes: 2 + 2 + 3 + 3 + 8 + 16.
  return Cat({U8(last ? 0x80 : 0x00), U24(34), U16(4096), U16(4096), U24(14), U24(9000), U64(packed), Sequence(16)});
}

TEST_F(ExtensionEntryTest, FlacPrivateDataIsTheMarkerAndTheMetadataBlocks) {
  const Bytes blocks = Cat({StreamInfo(96000, 6, 24, false), U8(0x81), U24(4), Zeros(4)});  // then padding
  SoundFields fields;
  fields.rate = 0;  // as ffmpeg writes rates above 65535
  Load(SoundEntry("fLaC", fields, FullBox("dfLa", 0, 0, blocks)));
  ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("fLaC"));
  // Both blocks are kept with their headers, padding included, but the version and flags of the
  // dfLa box are not.
  EXPECT_EQ(AsBytes(track.codecPrivate), Cat({Text("fLaC"), blocks}));
  // The format comes from STREAMINFO.
  EXPECT_EQ(track.sampleRateHz, 96000u);
  EXPECT_EQ(track.widthOrChannels, 6u);
  EXPECT_EQ(track.bitsPerSample, 24u);
}

TEST_F(ExtensionEntryTest, FlacWithoutAStreamInfoIsDropped) {
  Bytes notFirst = StreamInfo(44100, 2, 16, true);
  notFirst[0] = 0x84;  // a VORBIS_COMMENT where STREAMINFO must be
  // The header and its 20 bytes agree with each other, so the only thing wrong is that a
  // STREAMINFO has to be 34 bytes long.
  Bytes shortInfo = Cat({U8(0x80), U24(20), Zeros(20)});
  // Three bytes cannot even hold the 4-byte block header.
  const Bytes cases[] = {notFirst, shortInfo, Zeros(3)};
  for (const Bytes& blocks : cases) {
    SCOPED_TRACE(blocks.size());
    Load(SoundEntry("fLaC", SoundFields{}, FullBox("dfLa", 0, 0, blocks)));
    EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  }
  // The block itself is valid here; box version 1 alone causes the drop.
  Load(SoundEntry("fLaC", SoundFields{}, FullBox("dfLa", 1, 0, StreamInfo(44100, 2, 16, true))));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  Load(SoundEntry("fLaC", SoundFields{}));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
}

// --- ALAC ---------------------------------------------------------------

// ALACSpecificConfig: frame length, version, bit depth, pb, mb, kb, channels,
// max run, max frame bytes, average bit rate, rate.
Bytes AlacConfig(uint8_t bits, uint8_t channels, uint32_t rate) {
  // Adds up to 24 bytes: 4, six single bytes, 2, then three times 4.
  return Cat({U32(4096), U8(0), U8(bits), U8(40), U8(10), U8(14), U8(channels), U16(255), U32(0), U32(0),
              U32(rate)});
}

TEST_F(ExtensionEntryTest, AlacPrivateDataIsTheSpecificConfig) {
  const Bytes config = AlacConfig(24, 2, 96000);
  ASSERT_EQ(config.size(), 24u);
  // In an MP4 the "alac" box is a child of the entry; QuickTime puts it in "wave".
  const Bytes children[] = {
      FullBox("alac", 0, 0, config),
      Box("wave", {Box("frma", {Type("alac")}), FullBox("alac", 0, 0, config), Zeros(8)}),
  };
  // Both layouts must give the same result, and the zeros after the inner "alac" box must not
  // disturb the search in "wave".
  for (const Bytes& child : children) {
    SCOPED_TRACE(child.size());
    SoundFields fields;
    fields.version = 1;
    Load(SoundEntry("alac", fields, child));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, FourCC("alac"));
    // Only the 24 bytes after the box's version and flags are kept.
    EXPECT_EQ(AsBytes(track.codecPrivate), config);
    EXPECT_EQ(track.bitsPerSample, 24u);
    EXPECT_EQ(track.widthOrChannels, 2u);
    // A 16.16 rate field ends below 65536, so 96000 can only have come from the configuration.
    EXPECT_EQ(track.sampleRateHz, 96000u);
  }
  // At 23 bytes the rate, which is the last field, is incomplete.
  const Bytes shortConfig(config.begin(), config.end() - 1);
  Load(SoundEntry("alac", SoundFields{}, FullBox("alac", 0, 0, shortConfig)));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  Load(SoundEntry("alac", SoundFields{}, Box("chan", Zeros(12))));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
}

// --- E-AC-3 ---------------------------------------------------------------

TEST_F(ExtensionEntryTest, Eac3NeedsDec3AndKeepsTheEntryFormat) {
  SoundFields fields;
  fields.channels = 6;
  fields.rate = 48000u << 16;
  // Its payload is not compared with anything below; what counts is that the box is present,
  // directly in the entry or inside "wave".
  const Bytes dec3 = Box("dec3", {U16(0x0300), U24(0x200F00)});
  for (const Bytes& child : {dec3, Box("wave", {Box("frma", {Type("ec-3")}), dec3})}) {
    Load(SoundEntry("ec-3", fields, child));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, FourCC("ec-3"));
    // dec3 decides whether the track is kept, but its bytes are not passed on.
    EXPECT_EQ(track.codecPrivate.Get(), nullptr);
    EXPECT_EQ(track.widthOrChannels, 6u);
    EXPECT_EQ(track.sampleRateHz, 48000u);
  }
  // The AC-3 configuration box does not stand in for dec3.
  Load(SoundEntry("ec-3", fields, Box("dac3", U24(0))));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace mp4test
