// The setters every property bag stores its values through. Each checks the
// caller's VARIANT type first (E_FAIL for a type it does not produce).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

HRESULT SetPropertyUInt32(VARIANT* value, uint32_t number);
HRESULT SetPropertyUInt64(VARIANT* value, uint64_t number);
HRESULT SetPropertyString(VARIANT* value, const uint8_t* utf8, uint32_t byteCount);
HRESULT SetPropertyBytes(VARIANT* value, const uint8_t* bytes, uint32_t count);
