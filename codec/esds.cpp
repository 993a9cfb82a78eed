#include "codec/esds.h"


#include "box/box_reader.h"
#include "box/fourcc.h"
#include "codec/entry_reader.h"

namespace {

constexpr uint8_t kEsDescriptorTag = 3;
constexpr uint8_t kDecoderConfigTag = 4;
constexpr uint8_t kDecoderSpecificInfoTag = 5;
// streamDependenceFlag, URL_Flag and OCRstreamFlag announce fields that are
// not read; taking their bytes for the next tag would misread the descriptor.
constexpr uint8_t kOptionalFieldFlags = 0xE0;

bool ReadByte(ByteCursor& cursor, uint8_t& value) {
  const int32_t byte = cursor.ReadU8();
  if (byte < 0) return false;
  value = static_cast<uint8_t>(byte);
  return true;
}

// Seven bits per byte, most significant first; at most four bytes.
bool ReadDescriptorLength(ByteCursor& cursor, uint32_t& length) {
  length = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t byte = 0;
    if (!ReadByte(cursor, byte)) return false;
    length = (length << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) break;
  }
  return true;
}

// Puts the cursor at the payload of the "esds" box, found directly or among
// the children of a QuickTime "wave" box; `area` is cut at the end of each
// box entered.
bool EnterEsdsBox(ByteCursor& cursor, BoxSpan& area) {
  uint8_t extendedType[16];
  BoxHeader header;
  header.extendedType = extendedType;
  if (!ReadBoxHeader(cursor, header) || header.undersized || cursor.Position() > area.end) return false;
  if (header.type == FourCC("wave")) {
    area = area.Child(cursor, header.payloadSize);
    BoxWalk walk(cursor, PayloadSpan(cursor, header));
    BoxHeader child;
    child.extendedType = extendedType;
    if (!walk.NextOfType(FourCC("esds"), child) || cursor.Position() > area.end) return false;
    header = child;
  }
  if (header.type != FourCC("esds")) return false;
  area = area.Child(cursor, header.payloadSize);
  return true;
}

bool ReadDecoderSpecificInfo(ByteCursor& cursor, const BoxSpan& area, SharedBytesRef& decoderSpecificInfo) {
  uint32_t length = 0;
  if (!ReadDescriptorLength(cursor, length)) return false;
  if (cursor.Position() > area.end || length > area.BytesLeft(cursor) || length > INT32_MAX) return false;
  return ReadPayloadBytes(cursor, length, decoderSpecificInfo);
}

}  // namespace

bool ReadEsds(ByteCursor& cursor, EsInfo& info, SharedBytesRef& decoderSpecificInfo, const BoxSpan& entry) {
  info = EsInfo{};
  BoxSpan area = entry;
  if (!EnterEsdsBox(cursor, area)) return false;

  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, info.version, flags)) return false;
  info.flags = flags;

  uint8_t tag = 0;
  uint32_t length = 0;
  uint32_t value = 0;
  if (!ReadByte(cursor, tag)) return false;
  if (tag == kEsDescriptorTag) {
    if (!ReadDescriptorLength(cursor, length) || !cursor.ReadBE16(value)) return false;
    info.esId = static_cast<uint16_t>(value);
    if (!ReadByte(cursor, info.esFlags) || (info.esFlags & kOptionalFieldFlags)) return false;
  } else {
    if (!cursor.ReadBE16(value)) return false;
    info.esId = static_cast<uint16_t>(value);
  }

  // The descriptor lengths are not used to skip: each descriptor is expected
  // right after the fields of the one before.
  if (!ReadByte(cursor, tag) || tag != kDecoderConfigTag) return false;
  if (!ReadDescriptorLength(cursor, length)) return false;
  if (!ReadByte(cursor, info.objectTypeIndication) || !ReadByte(cursor, info.streamType)) return false;
  if (!cursor.ReadBE24(info.bufferSize) || !cursor.ReadBE32(info.maxBitrate) || !cursor.ReadBE32(info.avgBitrate))
    return false;
  if (cursor.Position() > area.end) return false;
  if (cursor.Position() == area.end) return true;  // the box ends before any DecoderSpecificInfo

  if (!ReadByte(cursor, tag)) return false;
  if (tag != kDecoderSpecificInfoTag) return true;
  return ReadDecoderSpecificInfo(cursor, area, decoderSpecificInfo);
}
