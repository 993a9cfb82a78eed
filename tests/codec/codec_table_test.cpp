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
  uint32_t fourccValue;
};

// Every row, and the "FOURCC" property a track of that tag answers.
const Row kRows[] = {
    {FourCC("avc1"), "V_MPEG4/ISO/AVC", E_INVALIDARG, 0},
    {FourCC("mp4v"), "V_MPEG4/ISO/ASP", E_INVALIDARG, 0},
    {FourCC("mp2v"), "V_MPEG2", E_INVALIDARG, 0},
    {FourCC("mp1v"), "V_MPEG1", E_INVALIDARG, 0},
    {FourCC("mp4a"), "A_AAC", E_INVALIDARG, 0},
    {FourCC("mp3a"), "A_MPEG/L3", E_INVALIDARG, 0},
    {FourCC("Qmp3"), "A_MPEG/L3", E_INVALIDARG, 0},
    {FourCC("ac3 "), "A_AC3", E_INVALIDARG, 0},
    {FourCC("dts "), "A_DTS", E_INVALIDARG, 0},
    {FourCC("vorb"), "A_VORBIS", E_INVALIDARG, 0},
    {FourCC("vobs"), "S_VOBSUB", E_INVALIDARG, 0},
    {FourCC("srt "), "S_TEXT/UTF8", E_INVALIDARG, 0},
    {FourCC("ssa "), "S_TEXT/SSA", E_INVALIDARG, 0},
    {FourCC("ass "), "S_TEXT/ASS", E_INVALIDARG, 0},
    {FourCC("usf "), "S_TEXT/USF", E_INVALIDARG, 0},
    {FourCC("DX50"), "V_FOURCC", S_OK, 0x30355844},
    {FourCC("SVQ3"), "V_FOURCC", S_OK, 0x33515653},
    {FourCC("cvid"), "V_FOURCC", S_OK, 0x64697663},
    {FourCC("tx3g"), "S_TEXT/ASS2", E_INVALIDARG, 0},
    {FourCC("s263"), "V_FOURCC", S_OK, 0x33363273},
    {FourCC("samr"), "A_ACM", S_OK, 0x726D6173},
    {FourCC("sawb"), "A_ACM", S_OK, 0x62776173},
    {FourCC("QDM2"), "A_ACM", S_OK, 0x324D4451},
    {FourCC("raw "), "A_PCM/INT/LIT", E_INVALIDARG, 0},
    {FourCC("sowt"), "A_PCM/INT/LIT", E_INVALIDARG, 0},
    {FourCC("ulaw"), "A_ACM", S_OK, 7},
};

std::string Name(uint32_t fourcc) {
  return {static_cast<char>(fourcc >> 24), static_cast<char>(fourcc >> 16), static_cast<char>(fourcc >> 8),
          static_cast<char>(fourcc)};
}

HRESULT ReadFourCC(uint32_t codecTag, uint32_t& value) {
  Mp4Track track;
  track.codecTag = codecTag;
  track.handlerType = FourCC("vide");
  std::memcpy(track.language, "und", 4);
  VARIANT variant;
  VariantInit(&variant);
  const HRESULT result = ReadTrackProperty(&track, WIDE("FOURCC"), &variant);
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

TEST(CodecTable, TypesThatAreNotKeys) {
  // Entry types the parsers rewrite or refuse, and near misses.
  for (const char* type : {"ac-3", "twos", "avc3", "hvc1", "mp4s", "text", "AVC1", "sowT", "Raw "}) {
    SCOPED_TRACE(type);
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
