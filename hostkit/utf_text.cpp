/*
 * Converts between UTF-8 and UTF-16 by running utf::Transcode twice: with a null destination to
 * learn the length, then into a string of exactly that size. Both passes must use the same decoder
 * and encoder, or the size would not fit.
 */
#include "hostkit/utf_text.h"

#include "platform/oleauto.h"
#include "platform/utf_codec.h"
#include "platform/wide_text.h"

namespace hostkit {

std::u16string ToUtf16(std::string_view text) {
  const auto* source = reinterpret_cast<const uint8_t*>(text.data());
  const auto encode = [](char32_t codePoint, char16_t* out) { return utf::EncodeUtf16(codePoint, out); };
  std::u16string result(utf::Transcode(source, text.size(), static_cast<char16_t*>(nullptr), 0, utf::DecodeUtf8,
                                       encode),
                        u'\0');
  utf::Transcode(source, text.size(), result.data(), result.size(), utf::DecodeUtf8, encode);
  return result;
}

std::string ToUtf8(const char16_t* text, size_t length) {
  const auto encode = [](char32_t codePoint, uint8_t* out) { return utf::EncodeUtf8(codePoint, out); };
  std::string result(utf::Transcode(text, length, static_cast<uint8_t*>(nullptr), 0, utf::DecodeUtf16, encode),
                     '\0');
  utf::Transcode(text, length, reinterpret_cast<uint8_t*>(result.data()), result.size(), utf::DecodeUtf16, encode);
  return result;
}

// A null BSTR stands for the empty string. The length comes from SysStringLen, so zero units
// inside the text are kept.
std::string BstrToUtf8(BSTR text) { return text ? ToUtf8(AsUtf16(text), SysStringLen(text)) : std::string(); }

}  // namespace hostkit
