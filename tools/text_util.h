// Small formatting helpers of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win_types.h"

// Lower-case hexadecimal, two digits per byte.
std::string ToHex(const uint8_t* bytes, size_t count);

// "S_OK", "S_FALSE", "E_FAIL", or the value as 0x followed by eight hex digits.
std::string HResultText(HRESULT result);
