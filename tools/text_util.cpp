/*
 * Formats bytes and result codes as text for the host's output and messages.
 */
#include "tools/text_util.h"

#include <cstdio>


std::string ToHex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string hex(count * 2, '0');
  for (size_t i = 0; i < count; ++i) {
    // The high half of the byte comes first, so 0xA3 gives "a3".
    hex[2 * i] = digits[bytes[i] >> 4];
    hex[2 * i + 1] = digits[bytes[i] & 0x0F];
  }
  return hex;
}

std::string HResultText(HRESULT result) {
  switch (result) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_FAIL: return "E_FAIL";
    default: break;
  }
  char text[16];
  // The cast to unsigned makes a negative failure code print as its plain 32-bit pattern.
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(result));
  return text;
}
