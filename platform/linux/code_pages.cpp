// MultiByteToWideChar and WideCharToMultiByte for UTF-8 and Windows-1252.
#include <climits>
#include <cstring>

#include "platform/utf_codec.h"
#include "platform/win32.h"

namespace {

// Windows-1252 bytes 0x80-0x9F. The five bytes the code page leaves undefined
// map to the C1 control of the same value, as Windows maps them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

utf::Decoded DecodeWindows1252(const uint8_t* text, size_t /*available*/) {
  const uint8_t byte = text[0];
  if (byte >= 0x80 && byte <= 0x9F) return {kWindows1252High[byte - 0x80], 1};
  return {byte, 1};
}

// The Windows-1252 byte of a code point, or -1 when the code page lacks it.
int Windows1252Byte(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
  for (int i = 0; i < 32; ++i)
    if (kWindows1252High[i] == codePoint) return 0x80 + i;
  return -1;
}

// Resolves CP_ACP and CP_THREAD_ACP; 0 for a code page not supported here.
UINT ResolveCodePage(UINT codePage) {
  if (codePage == CP_ACP) return GetACP();
  if (codePage == CP_THREAD_ACP) return PlatformThreadCodePage();
  if (codePage == CP_UTF8 || codePage == CP_WINDOWS_1252) return codePage;
  return 0;
}

int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The common end of both conversions: a size query, a fitting result, or a
// destination too small.
int Finish(size_t needed, int destinationLength) {
  if (needed > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  if (destinationLength != 0 && needed > static_cast<size_t>(destinationLength))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  return static_cast<int>(needed);
}

bool ValidLengths(const void* source, int sourceLength, const void* destination, int destinationLength) {
  return source && sourceLength != 0 && sourceLength >= -1 && destinationLength >= 0 &&
         (destination || destinationLength == 0);
}

}  // namespace

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                                     WCHAR* destination, int destinationLength) {
  const UINT resolved = ResolveCodePage(codePage);
  if (!resolved || !ValidLengths(source, sourceLength, destination, destinationLength))
    return Fail(ERROR_INVALID_PARAMETER);
  const auto* bytes = reinterpret_cast<const uint8_t*>(source);
  // -1: the text is zero-terminated and the terminator is converted too.
  const size_t length = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
  // Every byte means a character in Windows-1252, so only UTF-8 can be ill-formed.
  if ((flags & MB_ERR_INVALID_CHARS) && resolved == CP_UTF8 && !utf::IsWellFormedUtf8(bytes, length))
    return Fail(ERROR_NO_UNICODE_TRANSLATION);
  const size_t capacity = static_cast<size_t>(destinationLength);
  const size_t needed =
      resolved == CP_UTF8
          ? utf::Transcode(bytes, length, destination, capacity, utf::DecodeUtf8, utf::EncodeUtf16)
          : utf::Transcode(bytes, length, destination, capacity, DecodeWindows1252, utf::EncodeUtf16);
  return Finish(needed, destinationLength);
}

PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* source, int sourceLength,
                                     char* destination, int destinationLength, const char* defaultChar,
                                     BOOL* usedDefaultChar) {
  const UINT resolved = ResolveCodePage(codePage);
  if (!resolved || !ValidLengths(source, sourceLength, destination, destinationLength))
    return Fail(ERROR_INVALID_PARAMETER);
  // UTF-8 represents every character, so naming it together with a default
  // character is a caller's mistake; an ANSI code page that happens to be
  // UTF-8 simply never uses the default.
  if (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
  size_t length = static_cast<size_t>(sourceLength);
  if (sourceLength == -1) {
    length = 0;
    while (source[length] != 0) ++length;
    ++length;
  }
  const size_t capacity = static_cast<size_t>(destinationLength);
  auto* bytes = reinterpret_cast<uint8_t*>(destination);
  size_t needed;
  if (resolved == CP_UTF8) {
    needed = utf::Transcode(source, length, bytes, capacity, utf::DecodeUtf16, utf::EncodeUtf8);
    if (usedDefaultChar) *usedDefaultChar = 0;
  } else {
    const uint8_t replacement = static_cast<uint8_t>(defaultChar ? *defaultChar : '?');
    bool usedDefault = false;
    auto encode = [&](char32_t codePoint, uint8_t* out) {
      const int byte = Windows1252Byte(codePoint);
      if (byte < 0) usedDefault = true;
      out[0] = byte < 0 ? replacement : static_cast<uint8_t>(byte);
      return size_t{1};
    };
    needed = utf::Transcode(source, length, bytes, capacity, utf::DecodeUtf16, encode);
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? 1 : 0;
  }
  return Finish(needed, destinationLength);
}
