#include "codec/codec_table.h"

#include "box/fourcc.h"

namespace {

// A Windows FOURCC: the first character in the least significant byte.
constexpr uint32_t WindowsFourCC(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

constexpr uint32_t kOwnTag = 1;
constexpr uint32_t kWaveFormatMuLaw = 7;

constexpr CodecTableRow kCodecTable[] = {
    {FourCC("avc1"), "V_MPEG4/ISO/AVC", 0},
    {FourCC("mp4v"), "V_MPEG4/ISO/ASP", 0},
    {FourCC("mp2v"), "V_MPEG2", 0},
    {FourCC("mp1v"), "V_MPEG1", 0},
    {FourCC("mp4a"), "A_AAC", 0},
    {FourCC("mp3a"), "A_MPEG/L3", 0},
    {FourCC("Qmp3"), "A_MPEG/L3", 0},
    {FourCC("ac3 "), "A_AC3", 0},
    {FourCC("dts "), "A_DTS", 0},
    {FourCC("vorb"), "A_VORBIS", 0},
    {FourCC("vobs"), "S_VOBSUB", 0},
    {FourCC("srt "), "S_TEXT/UTF8", 0},
    {FourCC("ssa "), "S_TEXT/SSA", 0},
    {FourCC("ass "), "S_TEXT/ASS", 0},
    {FourCC("usf "), "S_TEXT/USF", 0},
    {FourCC("DX50"), "V_FOURCC", kOwnTag},
    {FourCC("SVQ3"), "V_FOURCC", kOwnTag},
    {FourCC("cvid"), "V_FOURCC", kOwnTag},
    {FourCC("tx3g"), "S_TEXT/ASS2", 0},
    {FourCC("s263"), "V_FOURCC", kOwnTag},
    {FourCC("samr"), "A_ACM", WindowsFourCC("samr")},
    {FourCC("sawb"), "A_ACM", WindowsFourCC("sawb")},
    {FourCC("QDM2"), "A_ACM", WindowsFourCC("QDM2")},
    {FourCC("raw "), "A_PCM/INT/LIT", 0},
    {FourCC("sowt"), "A_PCM/INT/LIT", 0},
    {FourCC("ulaw"), "A_ACM", kWaveFormatMuLaw},
};
static_assert(sizeof(kCodecTable) / sizeof(kCodecTable[0]) == 26, "the codec table has 26 rows");

}  // namespace

const CodecTableRow* FindCodec(uint32_t fourcc) {
  for (const CodecTableRow& row : kCodecTable)
    if (row.fourcc == fourcc) return &row;
  return nullptr;
}
