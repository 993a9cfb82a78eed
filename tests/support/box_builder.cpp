/*
 * Builds the bytes of MP4 boxes for tests, from single big-endian numbers up to nested boxes.
 * Every writer returns a new vector, so an inner box is finished before the outer one measures it,
 * and sizes come out right from the inside out. Box, FullBox and UuidBox all end in RawBox, which
 * writes the size it is told without checking it.
 */
#include "tests/support/box_builder.h"

#include <cassert>

namespace mp4test {
namespace {

// Fills from the last byte to the first, taking the low 8 bits each time: 0x1234 in two bytes puts
// 34 at index 1, then 12 at index 0. Higher bits that do not fit are lost.
Bytes BigEndian(uint64_t value, int bytes) {
  Bytes out(static_cast<size_t>(bytes));
  for (int i = bytes - 1; i >= 0; --i) {
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    value >>= 8;
  }
  return out;
}

Bytes Joined(std::initializer_list<Bytes> parts) { return Cat(parts); }

}  // namespace

Bytes U8(uint8_t value) { return Bytes{value}; }
Bytes U16(uint16_t value) { return BigEndian(value, 2); }
Bytes U24(uint32_t value) { return BigEndian(value & 0xFFFFFF, 3); }
Bytes U32(uint32_t value) { return BigEndian(value, 4); }
Bytes U64(uint64_t value) { return BigEndian(value, 8); }
// Going through the unsigned type keeps the two's complement pattern: -20 becomes FF EC.
Bytes I16(int16_t value) { return BigEndian(static_cast<uint16_t>(value), 2); }
Bytes I32(int32_t value) { return BigEndian(static_cast<uint32_t>(value), 4); }

Bytes Type(std::string_view fourcc) {
  assert(fourcc.size() == 4);
  return Text(fourcc);
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes CString(std::string_view text) {
  Bytes out = Text(text);
  out.push_back(0);
  return out;
}

Bytes PString(std::string_view text) {
  // The length has a single byte. Asserts vanish in builds with NDEBUG, and a longer text would
  // then get a wrapped length.
  assert(text.size() <= 255);
  return Cat({U8(static_cast<uint8_t>(text.size())), Text(text)});
}

Bytes Zeros(size_t count) { return Bytes(count, 0); }

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(out, part);
  return out;
}

// `more` must not be `bytes` itself, since a vector may not insert a range of its own elements.
void Append(Bytes& bytes, const Bytes& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

Bytes Box(std::string_view type, const Bytes& payload) {
  // The size counts its own 8 header bytes, so a payload of 3 gives 11. It has to fit in 32 bits.
  return RawBox(static_cast<uint32_t>(8 + payload.size()), type, payload);
}
Bytes Box(std::string_view type, std::initializer_list<Bytes> payload) { return Box(type, Joined(payload)); }

Bytes LargeBox(std::string_view type, const Bytes& payload) {
  // The header is 16 bytes here: the marker size 1, the type and the 64-bit size.
  return Cat({U32(1), Type(type), U64(16 + payload.size()), payload});
}
Bytes LargeBox(std::string_view type, std::initializer_list<Bytes> payload) {
  return LargeBox(type, Joined(payload));
}

Bytes FullBox(std::string_view type, uint8_t version, uint32_t flags, const Bytes& payload) {
  // Version and flags are part of the payload, so an empty full box has size 12.
  return Box(type, {U8(version), U24(flags), payload});
}
Bytes FullBox(std::string_view type, uint8_t version, uint32_t flags, std::initializer_list<Bytes> payload) {
  return FullBox(type, version, flags, Joined(payload));
}

Bytes UuidBox(const uint8_t (&extendedType)[16], const Bytes& payload) {
  return Box("uuid", {Bytes(extendedType, extendedType + 16), payload});
}

Bytes RawBox(uint32_t size, std::string_view type, const Bytes& payload) {
  return Cat({U32(size), Type(type), payload});
}

ByteBufferRef ToByteBuffer(const Bytes& bytes) {
  ByteBufferRef buffer;
  // The calls stay outside the assert because they must also run when asserts are compiled out.
  // Append runs only if Reserve succeeded.
  bool stored = buffer.Reserve(static_cast<uint32_t>(bytes.size())) &&
                buffer.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
  assert(stored);
  (void)stored;
  return buffer;
}

}  // namespace mp4test
