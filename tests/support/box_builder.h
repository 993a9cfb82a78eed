// Building file bytes in code, so that each test shows the bytes it is about.
// All fields are big-endian; every writer returns Bytes, and a brace list of
// Bytes concatenates:
//
//   using namespace mp4test;
//   Bytes file = Cat({
//       Box("ftyp", {Type("isom"), U32(0x200), Type("isom")}),
//       Box("moov", {
//           FullBox("mvhd", 0, 0, {U32(0), U32(0), U32(1000), U32(5000), Zeros(80)}),
//           Box("trak", {Box("tkhd", ...), Box("mdia", ...)}),
//       }),
//   });
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "box/shared_bytes.h"

namespace mp4test {

using Bytes = std::vector<uint8_t>;

Bytes U8(uint8_t value);
Bytes U16(uint16_t value);
Bytes U24(uint32_t value);  // the low 24 bits
Bytes U32(uint32_t value);
Bytes U64(uint64_t value);
Bytes I16(int16_t value);
Bytes I32(int32_t value);
Bytes Type(std::string_view fourcc);  // the four characters of a type or codec tag
Bytes Text(std::string_view text);    // the characters, no terminator
Bytes CString(std::string_view text); // the characters and a zero byte
Bytes PString(std::string_view text); // a length byte, then the characters
Bytes Zeros(size_t count);

// The parts one after another.
Bytes Cat(std::initializer_list<Bytes> parts);
// Appends `more` to `bytes` (for building in loops).
void Append(Bytes& bytes, const Bytes& more);

// A box with a 32-bit size: size, type, payload.
Bytes Box(std::string_view type, const Bytes& payload);
Bytes Box(std::string_view type, std::initializer_list<Bytes> payload);
// A box with size 1 and a 64-bit largesize.
Bytes LargeBox(std::string_view type, const Bytes& payload);
Bytes LargeBox(std::string_view type, std::initializer_list<Bytes> payload);
// A full box: the header, version (8 bits), flags (24 bits), payload.
Bytes FullBox(std::string_view type, uint8_t version, uint32_t flags, const Bytes& payload);
Bytes FullBox(std::string_view type, uint8_t version, uint32_t flags, std::initializer_list<Bytes> payload);
// A "uuid" box with its 16-byte extended type (32-bit size).
Bytes UuidBox(const uint8_t (&extendedType)[16], const Bytes& payload);
// A box whose 32-bit size field is exactly `size`, whatever the payload's length
// (for sizes 0, 1, undersized or overrunning boxes).
Bytes RawBox(uint32_t size, std::string_view type, const Bytes& payload = {});

// The bytes as a ByteBuffer, for a cursor over memory (cursor.AttachBuffer).
ByteBufferRef ToByteBuffer(const Bytes& bytes);

}  // namespace mp4test
