// Uncompressed audio beyond "raw " and "sowt": big-endian and wider integers,
// floats, QuickTime's "lpcm" described by its format flags, and the ISO PCM
// entries described by "pcmC". Each kind ends as a codec table key that the
// PCM regrouping cuts into blocks, with the rewrite that frame reading does.
#include "codec/pcm_entry.h"

namespace {

// QuickTime's LPCM format flags.
constexpr uint32_t kFlagFloat = 0x1;
constexpr uint32_t kFlagBigEndian = 0x2;
constexpr uint32_t kFlagSigned = 0x4;
constexpr uint32_t kFlagNonInterleaved = 0x20;

struct PcmFormat {
  bool isFloat = false;
  bool littleEndian = false;
  bool isSigned = true;  // integers; only "lpcm" states unsigned ones
  uint32_t bits = 0;
};

// The constant LPCM fields of a version 2 sound description.
struct LpcmFields {
  uint32_t bitsPerChannel = 0;
  uint32_t flags = 0;
  uint32_t bytesPerPacket = 0;
  uint32_t framesPerPacket = 0;
};

// Reads them where the sound description left them and comes back to the
// child boxes.
bool ReadLpcmFields(ByteCursor& cursor, const SoundDescription& description, LpcmFields& fields) {
  const uint64_t children = cursor.Position();
  cursor.Seek(description.version2Fields);
  cursor.Skip(4);  // always 0x7F000000
  const bool read = cursor.ReadBE32(fields.bitsPerChannel) && cursor.ReadBE32(fields.flags) &&
                    cursor.ReadBE32(fields.bytesPerPacket) && cursor.ReadBE32(fields.framesPerPacket);
  cursor.Seek(children);
  return read;
}

// An "enda" box (QuickTime puts it in "wave") whose value has its low byte
// set marks little-endian samples.
bool MarkedLittleEndian(ByteCursor& cursor, const BoxSpan& entry) {
  uint64_t payloadSize = 0;
  uint32_t value = 0;
  return FindEntryOrWaveChild(cursor, entry, FourCC("enda"), payloadSize) && payloadSize >= 2 &&
         cursor.ReadBE16(value) && (value & 0xFF) != 0;
}

// ISO/IEC 23003-5: "pcmC" (a full box) holds the format flags, whose lowest
// bit marks little-endian samples, and the sample size in bits.
TrackOutcome ReadIsoPcmFormat(ByteCursor& cursor, const BoxSpan& entry, PcmFormat& format) {
  uint64_t payloadSize = 0;
  uint32_t versionAndFlags = 0;
  if (!FindChildBox(cursor, entry, FourCC("pcmC"), payloadSize) || payloadSize < 6) return TrackOutcome::Dropped;
  if (!cursor.ReadBE32(versionAndFlags)) return TrackOutcome::Fatal;
  const int32_t flags = cursor.ReadU8();
  const int32_t bits = cursor.ReadU8();
  if (bits < 0) return TrackOutcome::Fatal;
  if (versionAndFlags >> 24 != 0) return TrackOutcome::Dropped;
  format.littleEndian = (flags & 1) != 0;
  format.bits = static_cast<uint32_t>(bits);
  return TrackOutcome::Kept;
}

// ISO PCM and "lpcm" say their kind in fields; the other types are their kind.
bool StatesItsFormat(uint32_t type) {
  return type == FourCC("lpcm") || HasIsoSoundLayout(type);
}

// The sample width a type fixes; 0 where the entry states it.
uint32_t TypeWidth(uint32_t type) {
  switch (type) {
    case FourCC("in24"):
      return 24;
    case FourCC("in32"):
    case FourCC("fl32"):
      return 32;
    case FourCC("fl64"):
      return 64;
    default:
      return 0;
  }
}

bool SupportedWidth(const PcmFormat& format) {
  if (format.isFloat) return format.bits == 32 || format.bits == 64;
  return format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32;
}

// Little-endian integers are "sowt" whatever their width; "lpcm" takes the
// key of its kind; the others keep their own.
uint32_t PcmCodecTag(uint32_t type, const PcmFormat& format) {
  if (!format.isFloat && format.littleEndian) return FourCC("sowt");
  if (!StatesItsFormat(type)) return type;
  if (!format.isFloat) return FourCC("twos");
  return format.bits == 64 ? FourCC("fl64") : FourCC("fl32");
}

// Matroska readers take float PCM as little-endian and 8-bit PCM as unsigned.
PcmRewrite RewriteFor(const PcmFormat& format) {
  if (format.isFloat) {
    if (format.littleEndian) return PcmRewrite::kNone;
    return format.bits == 64 ? PcmRewrite::kSwap64 : PcmRewrite::kSwap32;
  }
  return format.bits == 8 && format.isSigned ? PcmRewrite::kSignedBytes : PcmRewrite::kNone;
}

}  // namespace

bool HasIsoSoundLayout(uint32_t type) { return type == FourCC("ipcm") || type == FourCC("fpcm"); }

bool IsPcmEntryType(uint32_t type) {
  return type == FourCC("twos") || StatesItsFormat(type) || TypeWidth(type) != 0;
}

TrackOutcome ReadPcmEntry(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                          const BoxSpan& entry, const SoundDescription& description) {
  const uint32_t type = track.codecTag;
  PcmFormat format;
  format.isFloat = type == FourCC("fl32") || type == FourCC("fl64") || type == FourCC("fpcm");
  format.bits = TypeWidth(type) ? TypeWidth(type) : track.bitsPerSample;
  if (HasIsoSoundLayout(type)) {
    const TrackOutcome outcome = ReadIsoPcmFormat(parser.cursor, entry, format);
    if (outcome != TrackOutcome::Kept) return outcome;
  } else if (description.version == 2) {
    LpcmFields fields;
    if (!ReadLpcmFields(parser.cursor, description, fields)) return TrackOutcome::Fatal;
    // Blocks are cut in whole frames, so a packet must be one frame.
    if (fields.framesPerPacket != 1) return TrackOutcome::Dropped;
    scratch.bytesPerFrame = fields.bytesPerPacket;
    if (!TypeWidth(type)) format.bits = fields.bitsPerChannel;
    if (type == FourCC("lpcm")) {
      if (fields.flags & kFlagNonInterleaved) return TrackOutcome::Dropped;
      format.isFloat = (fields.flags & kFlagFloat) != 0;
      format.littleEndian = (fields.flags & kFlagBigEndian) == 0;
      format.isSigned = (fields.flags & kFlagSigned) != 0;
    }
  } else if (type == FourCC("lpcm")) {
    return TrackOutcome::Dropped;  // its format is stated only by version 2
  }
  // "twos" is big-endian by definition; the wider types say so in "enda".
  if (TypeWidth(type) != 0) {
    format.littleEndian = MarkedLittleEndian(parser.cursor, entry);
  }
  if (!SupportedWidth(format)) return TrackOutcome::Dropped;
  track.bitsPerSample = format.bits;
  track.codecTag = PcmCodecTag(type, format);
  track.pcmRewrite = RewriteFor(format);
  return TrackOutcome::Kept;
}
