// The uncompressed audio kinds of the extensions: which codec tag and bit
// depth each entry ends with, and the blocks its chunks are cut into.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codec/audio_regroup.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

// These bits are ORed into formatFlags by the lpcm cases, so signed packed big-endian samples
// carry 0x4 | 0x8 | 0x2 = 0xE. Samples without kBigEndian are little-endian.
constexpr uint32_t kFloat = 0x1;
constexpr uint32_t kBigEndian = 0x2;
constexpr uint32_t kSigned = 0x4;
constexpr uint32_t kPacked = 0x8;
constexpr uint32_t kNonInterleaved = 0x20;

// QuickTime's endianness box inside "wave": 1 for little-endian.
Bytes Wave(const char* format, uint16_t littleEndian) {
  // The "enda" value decides the byte order: in24 with 1 must end as "sowt", with 0 as "in24". The
  // eight zero bytes stand last, where QuickTime puts its terminator atom.
  return Box("wave", {Box("frma", {Type(format)}), Box("enda", U16(littleEndian)), Zeros(8)});
}

// The rate is 16.16 fixed point, so 48000 sits in the upper half. The product needs all 32 bits,
// hence the unsigned literal.
SoundFields Version0(uint16_t channels, uint16_t bits) {
  SoundFields fields;
  fields.channels = channels;
  fields.sampleSize = bits;
  fields.rate = 48000u << 16;
  return fields;
}

// As ffmpeg writes in24/in32/fl32/fl64: the version 0 fields say 16 bits.
SoundFields Version1(uint16_t channels, uint32_t bytesPerFrame) {
  // The 16 bits given here contradict the real depth, which shows in the frame size: 6 bytes for 2
  // channels is 3 bytes, or 24 bits, a sample. A parser that trusted sampleSize would fail the
  // in24 and in32 cases.
  SoundFields fields = Version0(channels, 16);
  fields.version = 1;
  fields.samplesPerPacket = 1;
  fields.bytesPerPacket = bytesPerFrame / channels;
  fields.bytesPerFrame = bytesPerFrame;
  fields.bytesPerSample = 2;
  return fields;
}

// "lpcm" with placeholders in the version 0 fields, as QuickTime and ffmpeg write it.
SoundFields Lpcm(uint32_t flags, uint32_t bits, uint32_t channels, uint32_t bytesPerFrame,
                 uint32_t framesPerPacket = 1) {
  // The placeholders (3 channels, 16 bits, a 16.16 rate of 1.0) differ from the exact values
  // below, so a parser that reads the wrong set shows up in the tests. bytesPerFrame is stored as
  // bytes per packet: with framesPerPacket at 2, the caller passes the size of both frames, 8
  // bytes for 16-bit stereo.
  SoundFields fields;
  fields.version = 2;
  fields.channels = 3;
  fields.sampleSize = 16;
  fields.rate = 0x00010000;
  fields.exactRate = 96000;
  fields.exactChannels = channels;
  fields.bitsPerChannel = bits;
  fields.formatFlags = flags;
  fields.bytesPerPacket = bytesPerFrame;
  fields.samplesPerPacket = framesPerPacket;
  return fields;
}

// ISO/IEC 23003-5's format box: bit 0 of the flags marks little-endian.
Bytes PcmC(uint8_t formatFlags, uint8_t bits, uint8_t version = 0) {
  return FullBox("pcmC", version, 0, {U8(formatFlags), U8(bits)});
}

// An ISO entry of version 1, which has the layout of version 0.
Bytes IsoVersion1(Bytes entry) {
  // The version is a big-endian 16-bit field after the 8-byte box header and 8 more bytes, so byte
  // 17 is its low half. No version 1 fields are inserted: the child boxes still start where a
  // version 0 entry has them, and a parser that skipped QuickTime's extra fields would miss the
  // pcmC.
  entry[17] = 1;
  return entry;
}

// One sample entry and what parsing it must leave in the track. A row with codecTag 0 expects a
// drop, and its bits and bytesPerFrame are not looked at. For kept rows, bytesPerFrame also feeds
// Regroup.
struct PcmCase {
  const char* name;
  Bytes entry;
  uint32_t codecTag;  // 0: dropped
  uint32_t bits;
  uint32_t bytesPerFrame;
  PcmRewrite rewrite = PcmRewrite::kNone;
};

constexpr PcmRewrite kSwap32 = PcmRewrite::kSwap32;
constexpr PcmRewrite kSwap64 = PcmRewrite::kSwap64;
constexpr PcmRewrite kSignedBytes = PcmRewrite::kSignedBytes;

// The resulting tag follows the sample layout, not the entry's own type. Little-endian integers
// end as "sowt", and floats as "fl32" or "fl64" with a swap just for big-endian data. Without
// "enda" the in24 and fl64 rows count as big-endian. Signed 8-bit samples get kSignedBytes, while
// the unsigned lpcm row is left alone.
const PcmCase kPcmCases[] = {
    {"twos 16", SoundEntry("twos", Version0(2, 16)), FourCC("twos"), 16, 4},
    {"twos 8", SoundEntry("twos", Version0(1, 8)), FourCC("twos"), 8, 1, kSignedBytes},
    {"twos 24", SoundEntry("twos", Version0(2, 24)), FourCC("twos"), 24, 6},
    {"in24 big", SoundEntry("in24", Version1(2, 6), Wave("in24", 0)), FourCC("in24"), 24, 6},
    {"in24 little", SoundEntry("in24", Version1(2, 6), Wave("in24", 1)), FourCC("sowt"), 24, 6},
    {"in24 without enda", SoundEntry("in24", Version0(2, 16)), FourCC("in24"), 24, 6},
    {"in32 little", SoundEntry("in32", Version0(1, 16), Box("enda", U16(1))), FourCC("sowt"), 32, 4},
    {"in32 big", SoundEntry("in32", Version1(2, 8), Wave("in32", 0)), FourCC("in32"), 32, 8},
    {"fl32", SoundEntry("fl32", Version1(2, 8), Wave("fl32", 0)), FourCC("fl32"), 32, 8, kSwap32},
    {"fl32 little", SoundEntry("fl32", Version1(2, 8), Wave("fl32", 1)), FourCC("fl32"), 32, 8},
    {"fl64", SoundEntry("fl64", Version0(1, 16)), FourCC("fl64"), 64, 8, kSwap64},
    {"lpcm int little", SoundEntry("lpcm", Lpcm(kSigned | kPacked, 24, 2, 6)), FourCC("sowt"), 24, 6},
    {"lpcm int big", SoundEntry("lpcm", Lpcm(kSigned | kPacked | kBigEndian, 16, 2, 4)), FourCC("twos"), 16, 4},
    {"lpcm float little", SoundEntry("lpcm", Lpcm(kFloat | kPacked, 32, 2, 8)), FourCC("fl32"), 32, 8},
    {"lpcm double big", SoundEntry("lpcm", Lpcm(kFloat | kPacked | kBigEndian, 64, 1, 8)), FourCC("fl64"), 64, 8,
     kSwap64},
    {"lpcm float big", SoundEntry("lpcm", Lpcm(kFloat | kBigEndian, 32, 2, 8)), FourCC("fl32"), 32, 8, kSwap32},
    {"lpcm 8 bits signed", SoundEntry("lpcm", Lpcm(kSigned, 8, 2, 2)), FourCC("sowt"), 8, 2, kSignedBytes},
    {"lpcm 8 bits", SoundEntry("lpcm", Lpcm(kPacked, 8, 1, 1)), FourCC("sowt"), 8, 1},
    {"lpcm version 1", SoundEntry("lpcm", Version1(2, 4)), 0, 0, 0},
    {"lpcm non-interleaved", SoundEntry("lpcm", Lpcm(kSigned | kNonInterleaved, 16, 2, 2)), 0, 0, 0},
    {"lpcm two frames a packet", SoundEntry("lpcm", Lpcm(kSigned, 16, 2, 8, 2)), 0, 0, 0},
    {"lpcm float 16", SoundEntry("lpcm", Lpcm(kFloat, 16, 2, 4)), 0, 0, 0},
    {"lpcm int 20", SoundEntry("lpcm", Lpcm(kSigned, 20, 2, 6)), 0, 0, 0},
    {"twos 12", SoundEntry("twos", Version0(1, 12)), 0, 0, 0},
    {"alaw", SoundEntry("alaw", Version0(2, 16)), FourCC("alaw"), 8, 2},
    {"ipcm 16 little", SoundEntry("ipcm", Version0(2, 16), PcmC(1, 16)), FourCC("sowt"), 16, 4},
    {"ipcm 24 big", SoundEntry("ipcm", Version0(2, 16), PcmC(0, 24)), FourCC("twos"), 24, 6},
    {"ipcm 32 little, ISO version 1", IsoVersion1(SoundEntry("ipcm", Version0(1, 16), PcmC(1, 32))), FourCC("sowt"),
     32, 4},
    {"ipcm 8", SoundEntry("ipcm", Version0(2, 16), PcmC(0, 8)), FourCC("twos"), 8, 2, kSignedBytes},
    {"fpcm 32 big", SoundEntry("fpcm", Version0(2, 16), PcmC(0, 32)), FourCC("fl32"), 32, 8, kSwap32},
    {"fpcm 64 little", SoundEntry("fpcm", Version0(1, 16), PcmC(1, 64)), FourCC("fl64"), 64, 8},
    {"ipcm without pcmC", SoundEntry("ipcm", Version0(2, 16)), 0, 0, 0},
    {"ipcm pcmC version 1", SoundEntry("ipcm", Version0(2, 16), PcmC(0, 16, 1)), 0, 0, 0},
    {"ipcm 20", SoundEntry("ipcm", Version0(2, 16), PcmC(0, 20)), 0, 0, 0},
    {"fpcm 16", SoundEntry("fpcm", Version0(2, 16), PcmC(1, 16)), 0, 0, 0},
    {"ipcm pcmC cut short", SoundEntry("ipcm", Version0(2, 16), FullBox("pcmC", 0, 0, {U8(1)})), 0, 0, 0},
};

// Parses entries with the extensions on. Regroup continues from the track and scratch that
// ParseAudio filled, so a test calls Load, ParseAudio and Regroup in that order.
class PcmKindsTest : public EntryTest {
 protected:
  void SetUp() override { parser.extensions = true; }

  // Chunks of `frames` audio frames, one table sample per frame, as the
  // chunk expansion leaves them; then the PCM regrouping.
  TrackOutcome Regroup(std::vector<uint32_t> frames, uint32_t bytesPerFrame) {
    // The lpcm entries have a rate of 96000, so a timescale that starts at 48000 shows whether
    // regrouping replaces it.
    track.timescale = 48000;
    // A single size stands for all samples of the track, here one frame each.
    track.sampleSizes = {bytesPerFrame};
    track.sampleCount = 0;
    for (uint32_t n : frames) {
      // Offsets lie 1000000 bytes apart, more than the 160000 bytes that 20000 frames of 8 bytes
      // take, so the chunks do not overlap.
      track.chunks.push_back(ChunkEntry{4096 + 1000000 * track.chunks.size(), n, 1});
      track.sampleCount += n;
    }
    // One run covers the whole track, so the sum over the chunks must be complete by now.
    track.timeToSample = {TimeRun{track.sampleCount, 1}};
    // The blocks come from the tables alone: no file to hold the chunks' data.
    parser.cursor.AttachSource(nullptr);
    return RegroupUncompressedAudio(parser, track, scratch);
  }
};

TEST_F(PcmKindsTest, EachKindEndsAsATableKeyWithItsBitDepth) {
  for (const PcmCase& c : kPcmCases) {
    SCOPED_TRACE(c.name);
    Load(c.entry);
    ASSERT_EQ(ParseAudio(), c.codecTag ? TrackOutcome::Kept : TrackOutcome::Dropped);
    // A dropped track's fields carry no promise, so nothing more is compared.
    if (c.codecTag == 0) continue;
    EXPECT_EQ(track.codecTag, c.codecTag);
    EXPECT_EQ(track.bitsPerSample, c.bits);
    EXPECT_EQ(track.pcmRewrite, c.rewrite);
    EXPECT_EQ(track.codecPrivate.Get(), nullptr);
  }
  // The table ends with dropped kinds, so this also shows that a drop is silent.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PcmKindsTest, EachKindIsCutIntoBlocksOfAtMost8192Frames) {
  for (const PcmCase& c : kPcmCases) {
    if (c.codecTag == 0) continue;
    SCOPED_TRACE(c.name);
    Load(c.entry);
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    // Read before regrouping, so that the timescale is compared with what the entry gave.
    const uint32_t rate = track.sampleRateHz;
    // The first chunk splits as 20000 = 8192 + 8192 + 3616. The 100 frames of the second stay a
    // block of their own, because blocks do not cross chunks.
    ASSERT_EQ(Regroup({20000, 100}, c.bytesPerFrame), TrackOutcome::Kept);
    const uint32_t b = c.bytesPerFrame;
    // Block sizes are in bytes: with 6-byte frames they are 49152, 49152, 21696 and 600.
    EXPECT_EQ(track.sampleSizes, (std::vector<uint32_t>{8192 * b, 8192 * b, 3616 * b, 100 * b}));
    // Each block has its own run, even the two equal ones, and a run's delta is the block's length
    // in frames.
    ASSERT_EQ(track.timeToSample.size(), 4u);
    EXPECT_EQ(track.timeToSample[2].delta, 3616u);
    EXPECT_EQ(track.chunks[0].samples, 3u);
    EXPECT_EQ(track.chunks[1].samples, 1u);
    EXPECT_EQ(track.sampleCount, 4u);
    EXPECT_EQ(track.timescale, rate);
  }
}

TEST_F(PcmKindsTest, LpcmTakesRateAndChannelsFromVersionTwo) {
  Load(SoundEntry("lpcm", Lpcm(kSigned | kPacked, 24, 2, 6)));
  ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleRateHz, 96000u);
  EXPECT_EQ(track.widthOrChannels, 2u);
  EXPECT_EQ(scratch.bytesPerFrame, 6u);
}

TEST_F(PcmKindsTest, AFileEndingInsideTheLpcmFieldsFailsTheParse) {
  const Bytes entry = SoundEntry("lpcm", Lpcm(kSigned | kPacked, 24, 2, 6));
  // The entry's size field still claims the full length, so it is the file that falls short. That
  // is Fatal, where a format that is merely unsupported is Dropped.
  Load(Bytes(entry.begin(), entry.begin() + 64));  // inside the constant LPCM fields
  EXPECT_EQ(ParseAudio(), TrackOutcome::Fatal);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace mp4test
