/*
 * Checks the lookups in the codec table and the "FOURCC" property that a track derives from its
 * codec tag. One table of rows drives both: each tag is looked up with FindCodec, then put on a
 * fresh track whose property is read back. A second table sends entry type, object type and
 * extension setting through FindObjectType and compares the codec tag that comes out. The last
 * test feeds in tags that must find no row and give no property.
 */
#include "codec/codec_table.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "box/mp4_track.h"
#include "codec/track_properties.h"
#include "platform/oleauto.h"

namespace {

struct Row {
  uint32_t fourcc;
  const char* codecId;
  HRESULT fourccResult;
  // Must be 0 in the E_INVALIDARG rows, because ReadFourCC hands back 0 when no value was stored.
  // For "DX50" the bytes 44 58 35 30 are read from the last to the first, giving 0x30355844.
  uint32_t fourccValue;
};

// Rows of each kind, and the "FOURCC" property a track of that tag answers:
// none, the track's own tag, or a stated value, written out as the Windows
// FOURCC (first character in the lowest byte) or wave format tag it is.
const Row kRows[] = {
    {FourCC("avc1"), "V_MPEG4/ISO/AVC", E_INVALIDARG, 0},
    {FourCC("mp4a"), "A_AAC", E_INVALIDARG, 0},
    {FourCC("Qmp3"), "A_MPEG/L3", E_INVALIDARG, 0},
    {FourCC("tx3g"), "S_TEXT/ASS2", E_INVALIDARG, 0},
    {FourCC("sowt"), "A_PCM/INT/LIT", E_INVALIDARG, 0},
    {FourCC("DX50"), "V_FOURCC", S_OK, 0x30355844},
    {FourCC("SVQ3"), "V_FOURCC", S_OK, 0x33515653},
    {FourCC("cvid"), "V_FOURCC", S_OK, 0x64697663},
    {FourCC("s263"), "V_FOURCC", S_OK, 0x33363273},
    {FourCC("samr"), "A_ACM", S_OK, 0x726D6173},
    {FourCC("sawb"), "A_ACM", S_OK, 0x62776173},
    {FourCC("QDM2"), "A_ACM", S_OK, 0x324D4451},
    {FourCC("ulaw"), "A_ACM", S_OK, 7},
};

// Gives exactly four characters, even for a zero byte, since the braces pick the list constructor
// of std::string. The casts keep the low 8 bits, so no masks are needed.
std::string Name(uint32_t fourcc) {
  return {static_cast<char>(fourcc >> 24), static_cast<char>(fourcc >> 16), static_cast<char>(fourcc >> 8),
          static_cast<char>(fourcc)};
}

HRESULT ReadFourCC(uint32_t codecTag, uint32_t& value) {
  Mp4Track track;
  track.codecTag = codecTag;
  // Audio tags such as "samr" are read through a video track too, so the expected values rest on
  // the tag alone.
  track.handlerType = FourCC("vide");
  // Four bytes take the terminating zero along with the three letters.
  std::memcpy(track.language, "und", 4);
  VARIANT variant;
  VariantInit(&variant);
  const HRESULT result = ReadTrackProperty(&track, u"FOURCC", &variant);
  // VariantInit leaves VT_EMPTY, so ulVal is read only after a call that really stored a VT_UI4.
  value = variant.vt == VT_UI4 ? variant.ulVal : 0;
  return result;
}

TEST(CodecTable, EveryRowAndItsFourCCProperty) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(Name(row.fourcc));
    const CodecTableRow* found = FindCodec(row.fourcc);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->fourcc, row.fourcc);
    EXPECT_STREQ(found->codecId, row.codecId);
    uint32_t value = 0;
    EXPECT_EQ(ReadFourCC(row.fourcc, value), row.fourccResult);
    EXPECT_EQ(value, row.fourccValue);
  }
}

TEST(CodecTable, ObjectTypesGiveTheirEntrysTrackACodecTag) {
  struct Case {
    uint32_t entry;
    uint8_t objectType;
    // Object types refused in both modes are listed with true, the wider setting; 0x69 and 0xA6
    // under "mp4a" appear with both, as the setting decides them.
    bool extensions;
    uint32_t codecTag;  // 0: the track is not kept
  };
  const Case cases[] = {
      {FourCC("mp4a"), 0x3F, true, 0},
      {FourCC("mp4a"), 0x40, false, FourCC("mp4a")},
      {FourCC("mp4a"), 0x41, false, FourCC("mp4a")},
      {FourCC("mp4a"), 0x42, true, 0},
      {FourCC("mp4a"), 0x65, true, 0},
      {FourCC("mp4a"), 0x66, false, FourCC("mp4a")},
      {FourCC("mp4a"), 0x68, false, FourCC("mp4a")},
      {FourCC("mp4a"), 0x6B, false, FourCC("mp3a")},
      {FourCC("mp4a"), 0xD3, false, FourCC("ac3 ")},
      {FourCC("mp4a"), 0xD4, false, FourCC("dts ")},
      {FourCC("mp4a"), 0xDD, false, FourCC("vorb")},
      {FourCC("mp4a"), 0xDE, false, FourCC("vorb")},
      {FourCC("mp4a"), 0x69, false, 0},
      {FourCC("mp4a"), 0x69, true, FourCC("mp3a")},
      {FourCC("mp4a"), 0xA5, true, FourCC("ac3 ")},
      {FourCC("mp4a"), 0xA6, false, 0},
      {FourCC("mp4a"), 0xA6, true, FourCC("ec-3")},
      {FourCC("mp4a"), 0xA9, true, FourCC("dts ")},
      {FourCC("mp4a"), 0x20, true, 0},  // a video object type
      {FourCC("mp4v"), 0x20, false, FourCC("mp4v")},
      {FourCC("mp4v"), 0x5F, true, 0},
      {FourCC("mp4v"), 0x60, false, FourCC("mp2v")},
      {FourCC("mp4v"), 0x65, false, FourCC("mp2v")},
      {FourCC("mp4v"), 0x6A, false, FourCC("mp1v")},
      {FourCC("mp4v"), 0x6B, true, 0},
      {FourCC("mp4v"), 0xA6, true, 0},  // the audio extension rows are not video's
      {FourCC("mp4s"), 0xD0, false, FourCC("ass ")},
      {FourCC("mp4s"), 0xD1, false, FourCC("ssa ")},
      {FourCC("mp4s"), 0xD2, false, FourCC("srt ")},
      {FourCC("mp4s"), 0xDF, false, FourCC("usf ")},
      {FourCC("mp4s"), 0xE0, false, FourCC("vobs")},
      {FourCC("mp4s"), 0xE1, true, 0},
      {FourCC("mp4s"), 0x40, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.entry) + " " + std::to_string(c.objectType) + (c.extensions ? " extended" : ""));
    const ObjectTypeRow* row = FindObjectType(c.entry, c.objectType, c.extensions);
    // No row counts as tag 0, which is how the table above spells a refusal.
    EXPECT_EQ(row ? row->codecTag : 0, c.codecTag);
  }
}

TEST(CodecTable, TypesThatAreNotKeys) {
  // Entry types the parsers rewrite or refuse, and near misses.
  for (const char* type : {"ac-3", "twos", "avc3", "hvc1", "mp4s", "text", "AVC1", "sowT", "Raw "}) {
    SCOPED_TRACE(type);
    // Going through uint8_t first keeps a character above 0x7F from being sign-extended over the
    // other bytes.
    const uint32_t fourcc = (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
                            (uint32_t(uint8_t(type[2])) << 8) | uint8_t(type[3]);
    EXPECT_EQ(FindCodec(fourcc), nullptr);
    uint32_t value = 0;
    EXPECT_EQ(ReadFourCC(fourcc, value), E_INVALIDARG);
  }
  EXPECT_EQ(FindCodec(0), nullptr);
  EXPECT_EQ(FindCodec(0x6D730055), nullptr);  // 'ms\0U' is carried as "Qmp3"
}

}  // namespace
