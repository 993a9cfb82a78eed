// Text conversions and small formatting helpers of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win_types.h"

// UTF-8 to UTF-16 and back; ill-formed input becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(const char16_t* text, size_t length);
std::string BstrToUtf8(BSTR text);

// Lower-case hexadecimal, two digits per byte.
std::string ToHex(const uint8_t* bytes, size_t count);

// "S_OK", "S_FALSE", "E_FAIL", or the value as 0x followed by eight hex digits.
std::string HResultText(HRESULT result);
