#include "codec/codec_table.h"

#include <cstddef>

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
constexpr uint32_t kWaveFormatALaw = 6;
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

// Today's codecs, known only with the "Extensions" setting on. The entry
// parsers normalise little-endian integer PCM to "sowt", and "lpcm", "ipcm"
// and "fpcm" to one of these keys.
constexpr CodecTableRow kExtensionTable[] = {
    {FourCC("hvc1"), "V_MPEGH/ISO/HEVC", 0},
    {FourCC("hev1"), "V_MPEGH/ISO/HEVC", 0},
    {FourCC("avc3"), "V_MPEG4/ISO/AVC", 0},
    {FourCC("av01"), "V_AV1", 0},
    {FourCC("vp09"), "V_VP9", 0},
    {FourCC("vp08"), "V_VP8", 0},
    {FourCC("ec-3"), "A_EAC3", 0},
    {FourCC("Opus"), "A_OPUS", 0},
    {FourCC("fLaC"), "A_FLAC", 0},
    {FourCC("alac"), "A_ALAC", 0},
    {FourCC("twos"), "A_PCM/INT/BIG", 0},
    {FourCC("in24"), "A_PCM/INT/BIG", 0},
    {FourCC("in32"), "A_PCM/INT/BIG", 0},
    {FourCC("fl32"), "A_PCM/FLOAT/IEEE", 0},
    {FourCC("fl64"), "A_PCM/FLOAT/IEEE", 0},
    {FourCC("alaw"), "A_ACM", kWaveFormatALaw}, {FourCC(".mp3"), "A_MPEG/L3", 0}, {FourCC(".mp2"), "A_MPEG/L2", 0},
    // QuickTime text in its own layout, delivered as UTF-8 text.
    {FourCC("text"), "S_TEXT/UTF8", 0},
};

// Video that cameras and editors write, known only with the extensions on.
// Their frames describe themselves, so these rows carry no private data. The
// FOURCC is the one FOURCC-driven decoders know the codec by, else its own
// type: "mjpb" is a bitstream of its own, "yuv2" has signed chroma, and
// QuickTime's "raw " is RGB top-down, none of them a Windows layout.
constexpr CodecTableRow kSelfDescribingVideo[] = {
    {FourCC("jpeg"), "V_FOURCC", WindowsFourCC("MJPG")}, {FourCC("mjpa"), "V_FOURCC", WindowsFourCC("MJPG")},
    {FourCC("mjpb"), "V_FOURCC", kOwnTag},
    {FourCC("apch"), "V_FOURCC", kOwnTag}, {FourCC("apcn"), "V_FOURCC", kOwnTag},
    {FourCC("apcs"), "V_FOURCC", kOwnTag}, {FourCC("apco"), "V_FOURCC", kOwnTag},
    {FourCC("ap4h"), "V_FOURCC", kOwnTag}, {FourCC("ap4x"), "V_FOURCC", kOwnTag},
    {FourCC("AVdn"), "V_FOURCC", kOwnTag}, {FourCC("AVdh"), "V_FOURCC", kOwnTag},
    {FourCC("png "), "V_FOURCC", WindowsFourCC("MPNG")}, {FourCC("mjp2"), "V_FOURCC", kOwnTag},
    {FourCC("rle "), "V_FOURCC", kOwnTag},               {FourCC("h263"), "V_FOURCC", WindowsFourCC("H263")},
    {kRawVideoKey, "V_FOURCC", WindowsFourCC("raw ")},   {FourCC("2vuy"), "V_FOURCC", WindowsFourCC("UYVY")},
    {FourCC("yuv2"), "V_FOURCC", kOwnTag},               {FourCC("v210"), "V_FOURCC", kOwnTag},
};

constexpr uint32_t kMp4a = FourCC("mp4a");
constexpr uint32_t kMp4v = FourCC("mp4v");
constexpr uint32_t kMp4s = FourCC("mp4s");

constexpr ObjectTypeRow kObjectTypes[] = {
    {kMp4a, 0x40, 0x41, kMp4a},              // MPEG-4 audio
    {kMp4a, 0x66, 0x68, kMp4a},              // the MPEG-2 AAC profiles
    {kMp4a, 0x6B, 0x6B, FourCC("mp3a")},     // MPEG-1 audio
    {kMp4a, 0xD3, 0xD3, FourCC("ac3 ")},
    {kMp4a, 0xD4, 0xD4, FourCC("dts ")},
    {kMp4a, 0xDD, 0xDE, FourCC("vorb")},     // completed by the Vorbis step
    {kMp4v, 0x20, 0x20, kMp4v},              // MPEG-4 Visual
    {kMp4v, 0x60, 0x65, FourCC("mp2v")},     // the MPEG-2 video profiles
    {kMp4v, 0x6A, 0x6A, FourCC("mp1v")},     // MPEG-1 video
    {kMp4s, 0xD0, 0xD0, FourCC("ass ")},
    {kMp4s, 0xD1, 0xD1, FourCC("ssa ")},
    {kMp4s, 0xD2, 0xD2, FourCC("srt ")},
    {kMp4s, 0xDF, 0xDF, FourCC("usf ")},
    {kMp4s, 0xE0, 0xE0, FourCC("vobs")},
};

constexpr ObjectTypeRow kExtensionObjectTypes[] = {
    {kMp4a, 0x69, 0x69, FourCC("mp3a")},  // MPEG-2 audio, used for MP3 below 32 kHz
    {kMp4a, 0xA5, 0xA5, FourCC("ac3 ")},
    {kMp4a, 0xA6, 0xA6, FourCC("ec-3")},
    {kMp4a, 0xA9, 0xA9, FourCC("dts ")},
};

template <size_t N>
const ObjectTypeRow* FindObjectTypeRow(const ObjectTypeRow (&table)[N], uint32_t entryType, uint8_t objectType) {
  for (const ObjectTypeRow& row : table)
    if (row.entryType == entryType && objectType >= row.first && objectType <= row.last) return &row;
  return nullptr;
}

template <size_t N>
const CodecTableRow* FindRow(const CodecTableRow (&table)[N], uint32_t fourcc) {
  for (const CodecTableRow& row : table)
    if (row.fourcc == fourcc) return &row;
  return nullptr;
}

}  // namespace

const CodecTableRow* FindCodec(uint32_t fourcc, bool extensions) {
  const CodecTableRow* row = FindRow(kCodecTable, fourcc);
  if (row || !extensions) return row;
  row = FindRow(kExtensionTable, fourcc);
  return row ? row : FindRow(kSelfDescribingVideo, fourcc);
}

bool IsSelfDescribingVideo(uint32_t fourcc) { return FindRow(kSelfDescribingVideo, fourcc) != nullptr; }

const ObjectTypeRow* FindObjectType(uint32_t entryType, uint8_t objectType, bool extensions) {
  const ObjectTypeRow* row = FindObjectTypeRow(kObjectTypes, entryType, objectType);
  if (row || !extensions) return row;
  return FindObjectTypeRow(kExtensionObjectTypes, entryType, objectType);
}
