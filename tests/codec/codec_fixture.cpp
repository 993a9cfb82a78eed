/*
 * Builds sample entries and descriptor boxes byte by byte and serves them to the entry parsers
 * from memory. The builders nest: an EsdsBox or another child goes into VisualEntry or SoundEntry,
 * and the result can go to EntryTest::Load. Load first calls Attach, which renews the track,
 * scratch and source, then sets the cursor, codec tag and bounds that ParseVideo and ParseAudio
 * work from.
 */
#include "tests/codec/codec_fixture.h"

#include <cstring>

namespace mp4test {

Bytes AsBytes(const SharedBytesRef& bytes) {
  return Bytes(bytes.Data(), bytes.Data() + bytes.Length());
}

SharedBytesRef SharedCopy(const Bytes& bytes) {
  return SharedBytesRef::Adopt(SharedBytesCreateCopy(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

Bytes Sequence(size_t count, uint8_t first) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

Bytes VisualEntry(std::string_view type, uint16_t width, uint16_t height, const Bytes& children) {
  // The 8-byte box header, 6 reserved bytes and the data reference index end at offset 16, so 16
  // more zeros put the width at 32. Children begin at offset 86.
  return Box(type, {Zeros(6), U16(1), Zeros(16), U16(width), U16(height), U32(0x00480000), U32(0x00480000),
                    U32(0), U16(1), Zeros(32), U16(24), I16(-1), children});
}

Bytes SoundEntry(std::string_view type, const SoundFields& fields, const Bytes& children) {
  Bytes payload = Cat({Zeros(6), U16(1), U16(fields.version), Zeros(6), U16(fields.channels),
                       U16(fields.sampleSize), Zeros(4), U32(fields.rate)});
  if (fields.version == 1)
    Append(payload, Cat({U32(fields.samplesPerPacket), U32(fields.bytesPerPacket), U32(fields.bytesPerFrame),
                         U32(fields.bytesPerSample)}));
  // Version 2 adds 36 bytes to the 36 of the common layout. Its first field, 72, is that sum, the
  // offset where the children begin. The exact rate is written as the bit pattern of a double.
  if (fields.version == 2) {
    uint64_t rateBits = 0;
    std::memcpy(&rateBits, &fields.exactRate, sizeof(rateBits));
    Append(payload, Cat({U32(72), U64(rateBits), U32(fields.exactChannels), U32(0x7F000000),
                         U32(fields.bitsPerChannel), U32(fields.formatFlags), U32(fields.bytesPerPacket),
                         U32(fields.samplesPerPacket)}));
  }
  Append(payload, children);
  return Box(type, payload);
}

Bytes VorbisIdentification(uint8_t channels, size_t length) {
  Bytes header = Cat({U8(1), Text("vorbis"), U32(0), U8(channels), U32(44100)});
  header.resize(length, 0);
  return header;
}

Bytes DescriptorLength(uint32_t value, int bytes) {
  Bytes out;
  // Groups of 7 bits go out highest first, with the top bit set on all but the last: 200 in two
  // bytes is 0x81 0x48. Value bits beyond `bytes` groups are dropped.
  for (int i = bytes - 1; i >= 0; --i) {
    const uint8_t group = static_cast<uint8_t>((value >> (7 * i)) & 0x7F);
    out.push_back(i > 0 ? static_cast<uint8_t>(group | 0x80) : group);
  }
  return out;
}

// Lengths here take one byte, so no descriptor body may exceed 127 bytes. The outer body is 23
// bytes plus the decoder specific info, which can therefore have at most 104.
Bytes EsdsBox(const EsdsFields& fields) {
  Bytes decoderSpecific;
  if (fields.withDecoderSpecificInfo)
    decoderSpecific = Cat({U8(5), DescriptorLength(static_cast<uint32_t>(fields.decoderSpecificInfo.size())),
                           fields.decoderSpecificInfo});
  const Bytes decoderConfig = Cat({U8(fields.objectType), U8(0x15), U24(0x1800), U32(128000), U32(96000),
                                   decoderSpecific});
  const Bytes es = Cat({U16(1), U8(fields.esFlags), U8(4), DescriptorLength(static_cast<uint32_t>(decoderConfig.size())),
                        decoderConfig, U8(6), U8(1), U8(2)});
  return FullBox("esds", 0, 0, {U8(3), DescriptorLength(static_cast<uint32_t>(es.size())), es});
}

void EntryTest::Attach(const Bytes& file) {
  track = Mp4Track();
  scratch = TrackScratch();
  source_ = RecordingByteSource::Create(file);
  parser.errorSink = sink_.Get();
  parser.cursor.AttachSource(source_.Get());
}

void EntryTest::Load(const Bytes& entry, const Bytes& after) {
  Attach(Cat({entry, after}));
  parser.cursor.Seek(16);
  // Reads big-endian without a length check, so an entry needs at least its 8 header bytes.
  auto field = [&entry](size_t at) {
    return (uint32_t{entry[at]} << 24) | (uint32_t{entry[at + 1]} << 16) | (uint32_t{entry[at + 2]} << 8) |
           entry[at + 3];
  };
  track.codecTag = field(4);
  bounds = BoxSpan{0, field(0)};
}

}  // namespace mp4test
