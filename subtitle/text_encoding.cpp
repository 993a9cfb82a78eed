#include "subtitle/text_encoding.h"

#include <climits>
#include <cstdint>

#include "platform/win32.h"
#include "platform/wide_text.h"
#include "textconv/textconv.h"

namespace {

std::u16string Utf16Units(const uint8_t* bytes, uint32_t byteCount, bool bigEndian) {
  std::u16string text(byteCount / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t first = bytes[2 * i];
    const uint8_t second = bytes[2 * i + 1];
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

}  // namespace

std::u16string DecodeSampleText(SharedBytesRef bytes) {
  const uint8_t* data = bytes.Data();
  uint32_t length = bytes.Length();
  if (length >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Utf16Units(data + 2, length - 2, true);
  if (length >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Utf16Units(data + 2, length - 2, false);
  if (length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    data += 3;
    length -= 3;
  }
  return Utf8Text(data, length);
}

std::string NarrowFromWide(const std::u16string& wide) {
  if (wide.empty() || wide.size() > INT_MAX) return std::string();
  const int length = static_cast<int>(wide.size());
  const int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, AsWide(wide.data()), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string narrow(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_THREAD_ACP, 0, AsWide(wide.data()), length, narrow.data(), bytes, nullptr, nullptr);
  return narrow;
}

std::u16string WideFromNarrow(const std::string& narrow) {
  if (narrow.empty() || narrow.size() > INT_MAX) return std::u16string();
  const int length = static_cast<int>(narrow.size());
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), length, nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string wide(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), length, AsWide(wide.data()), units);
  return wide;
}
