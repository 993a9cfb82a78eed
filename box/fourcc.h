// Four-character codes held as 32-bit numbers read big-endian ("moov" is 0x6D6F6F76).
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t FourCC(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

// The four characters for messages, each outside printable ASCII as '?'.
inline std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char character = static_cast<char>((code >> shift) & 0xFF);
    text.push_back(character >= 32 && character <= 126 ? character : '?');
  }
  return text;
}
