// UTF-8 and UTF-16 coding of single code points, shared by the code-page
// conversions and the text-conversion library. Ill-formed input decodes to
// U+FFFD, one per maximal ill-formed subpart, as Unicode recommends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace utf {

constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t codePoint;
  size_t length;  // units consumed, at least 1
  bool wellFormed = true;  // false for the U+FFFD that stands for ill-formed input
};

// Decodes the code point at the start of [text, text + available), available > 0.
inline Decoded DecodeUtf8(const uint8_t* text, size_t available) {
  const uint8_t lead = text[0];
  if (lead < 0x80) return {lead, 1};
  size_t length;
  char32_t value;
  // The second byte's range excludes overlong forms, UTF-16 surrogates and values above U+10FFFF.
  uint8_t secondLow = 0x80, secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= available) return {kReplacement, i, false};
    const uint8_t low = i == 1 ? secondLow : 0x80;
    const uint8_t high = i == 1 ? secondHigh : 0xBF;
    if (text[i] < low || text[i] > high) return {kReplacement, i, false};
    value = (value << 6) | (text[i] & 0x3F);
  }
  return {value, length};
}

inline bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes the code point at the start of [text, text + available), available > 0.
// An unpaired surrogate decodes to U+FFFD.
inline Decoded DecodeUtf16(const char16_t* text, size_t available) {
  const char32_t unit = text[0];
  if (IsHighSurrogate(unit) && available > 1 && IsLowSurrogate(text[1]))
    return {0x10000 + ((unit - 0xD800) << 10) + (text[1] - 0xDC00), 2};
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) return {kReplacement, 1, false};
  return {unit, 1};
}

// Encodes a scalar value (not a surrogate, at most U+10FFFF); returns the byte count.
inline size_t EncodeUtf8(char32_t codePoint, uint8_t out[4]) {
  if (codePoint < 0x80) {
    out[0] = static_cast<uint8_t>(codePoint);
    return 1;
  }
  if (codePoint < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (codePoint >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    return 2;
  }
  if (codePoint < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (codePoint >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (codePoint >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (codePoint & 0x3F));
  return 4;
}

// Encodes a scalar value; returns the unit count.
inline size_t EncodeUtf16(char32_t codePoint, char16_t out[2]) {
  if (codePoint < 0x10000) {
    out[0] = static_cast<char16_t>(codePoint);
    return 1;
  }
  const char32_t offset = codePoint - 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
  return 2;
}

// True when [text, text + length) is well-formed UTF-8.
inline bool IsWellFormedUtf8(const uint8_t* text, size_t length) {
  for (size_t position = 0; position < length;) {
    const Decoded decoded = DecodeUtf8(text + position, length - position);
    if (!decoded.wellFormed) return false;
    position += decoded.length;
  }
  return true;
}

// Converts source code point by code point: decode(units, available) gives a
// Decoded, encode(codePoint, out) writes at most 4 units to out and returns
// their count. Returns the size of the whole result; only whole characters
// that fit within capacity are written to destination (which may be null when
// capacity is 0).
template <typename In, typename Out, typename Decode, typename Encode>
size_t Transcode(const In* source, size_t length, Out* destination, size_t capacity, Decode decode,
                 Encode encode) {
  size_t needed = 0;
  bool full = false;
  for (size_t position = 0; position < length;) {
    const Decoded decoded = decode(source + position, length - position);
    position += decoded.length;
    Out units[4];
    const size_t count = encode(decoded.codePoint, units);
    if (!full && capacity - needed >= count) {
      for (size_t i = 0; i < count; ++i) destination[needed + i] = units[i];
    } else {
      full = true;
    }
    needed += count;
  }
  return needed;
}

}  // namespace utf
