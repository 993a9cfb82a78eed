/*
 * Converts by way of code points: each direction decodes one character from its input and appends
 * it in the other encoding. The decoders replace ill-formed input with U+FFFD, so the append
 * helpers check nothing themselves.
 */
#include "tests/support/test_text.h"

#include <cstdint>

#include "platform/wide_text.h"

namespace mp4test {
namespace {

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, uint32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
    return;
  }
  // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give 0xD83D and its low ten bits 0x200
  // give 0xDE00.
  code -= 0x10000;
  out += static_cast<char16_t>(0xD800 | (code >> 10));
  out += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = text[i];
    // A high surrogate counts only with a low one right after it. Any other surrogate falls to the
    // next branch and consumes one unit, so the unit after it is still decoded by itself.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    uint8_t lead = static_cast<uint8_t>(text[i]);
    // Number of continuation bytes that the lead asks for. 0x80 to 0xC1 give -1; 0xF5 and above
    // come out as 2 and are rejected by the next test.
    int extra = lead < 0x80 ? 0 : lead >= 0xF0 && lead < 0xF5 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    if (extra < 0 || (extra == 2 && lead >= 0xF0)) {
      AppendUtf16(out, 0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. E2 82 AC starts with 2, then becomes 0x82 and 0x20AC.
    uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra) && i + j < text.size(); ++j) {
      uint8_t next = static_cast<uint8_t>(text[i + j]);
      if ((next & 0xC0) != 0x80) break;
      code = (code << 6) | (next & 0x3F);
    }
    bool complete = j == static_cast<size_t>(extra) + 1;
    bool shortest = extra == 0 || (extra == 1 && code >= 0x80) || (extra == 2 && code >= 0x800) ||
                    (extra == 3 && code >= 0x10000 && code <= 0x10FFFF);
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    AppendUtf16(out, complete && shortest && !surrogate ? code : 0xFFFD);
    // Skips only the bytes accepted, so the byte that broke a sequence is read again as a lead: E2
    // 82 41 gives U+FFFD, then "A".
    i += j;
  }
  return out;
}

// The length comes from the BSTR itself, so zero units inside the text are kept.
std::u16string BstrText(BSTR text) { return std::u16string(AsUtf16(text), SysStringLen(text)); }

}  // namespace mp4test
