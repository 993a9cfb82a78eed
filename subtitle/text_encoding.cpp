/*
 * Converts sample bytes to UTF-16, and text to and from the thread's code page. DecodeSampleText
 * chooses the decoder by the byte-order mark, while IsWellFormedUtf8 lets a caller test unmarked
 * bytes before it turns to MacRomanText. The textconv and Win32 conversions run twice, first
 * without an output buffer to learn the size, then to fill a string of that size. The two code
 * page functions answer a failed measurement with an empty string.
 */
#include "subtitle/text_encoding.h"

#include <climits>
#include <cstdint>

#include "platform/win32.h"
#include "platform/wide_text.h"
#include "textconv/textconv.h"

namespace {

std::u16string Utf16Units(const uint8_t* bytes, uint32_t byteCount, bool bigEndian) {
  // An odd last byte is dropped: 5 bytes give 2 units.
  std::u16string text(byteCount / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
    // The bytes 20 AC are 0x20AC in big-endian order and 0xAC20 in little-endian order.
    text[i] = bigEndian ? static_cast<char16_t>((first << 8) | second)
                        : static_cast<char16_t>((second << 8) | first);
  }
  return text;
}

std::u16string Utf8Text(const uint8_t* bytes, uint32_t byteCount) {
  // The library is asked even for an empty text; give it a real pointer.
  static const uint8_t kNothing = 0;
  if (!bytes) bytes = &kNothing;
  const uint32_t units = Utf8ToUtf16(bytes, byteCount, nullptr, 0);
  std::u16string text(units, u'\0');
  if (units) Utf8ToUtf16(bytes, byteCount, text.data(), units);
  return text;
}

// Bytes 0x80 to 0xFF of Mac OS Roman (Apple's table, with the euro sign at
// 0xDB and the Apple logo's private-use point at 0xF0); below 0x80 it is ASCII.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

std::u16string DecodeSampleText(SharedBytesRef bytes) {
  const uint8_t* data = bytes.Data();
  uint32_t length = bytes.Length();
  // The length is tested before the bytes, so a sample shorter than the mark is not read past its
  // end. The mark itself is left out of the text, and a sample of nothing else gives an empty one.
  if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Utf16Units(data + 2, length - 2, true);
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Utf16Units(data + 2, length - 2, false);
  // The UTF-8 mark is skipped here, since decoded with the rest it would become a U+FEFF at the
  // start of the text.
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    data += 3;
    length -= 3;
  }
  return Utf8Text(data, length);
}

std::string NarrowFromWide(const std::u16string& wide) {
  // Win32 counts in int and treats a zero length as an error, so both cases are settled before the
  // call.
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(wide.size());
  // The explicit length means that no terminator is counted or written and that embedded nulls are
  // converted like other characters. With no flags and no default character given, a character the
  // code page lacks is replaced without any report.
  const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, AsWide(wide.data()), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, AsWide(wide.data()), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::u16string WideFromNarrow(const std::string& narrow) {
  if (narrow.empty() || narrow.size() > INT_MAX) return std::u16string();
  const int length = static_cast<int>(narrow.size());
  // Here too the length is explicit, so `units` counts no terminator and the string needs no
  // trimming afterwards.
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), length, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), length, AsWide(wide.data()), units);
  return wide;
}

std::u16string MacRomanText(const uint8_t* bytes, uint32_t byteCount) {
  std::u16string text(byteCount, u'\0');
  // Each byte gives exactly one unit, so no measuring pass is needed. Byte 0x8A, for example,
  // takes table entry 10, 0x00E4.
  for (uint32_t i = 0; i < byteCount; ++i)
    text[i] = bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : kMacRomanHigh[bytes[i] - 0x80];
  return text;
}

bool IsWellFormedUtf8(const uint8_t* bytes, uint32_t byteCount) {
  // MultiByteToWideChar returns 0 for a zero length as well as for bad input, so the empty text
  // has to be answered first.
  if (byteCount == 0) return true;
  if (byteCount > INT_MAX) return false;
  // MB_ERR_INVALID_CHARS makes an ill-formed sequence fail the call with 0 where it would
  // otherwise be replaced. The output size of 0 asks only for the count, so nothing is written.
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes),
                             static_cast<int>(byteCount), nullptr, 0) > 0;
}
