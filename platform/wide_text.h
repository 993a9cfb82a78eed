// Wide text as the platform calls take it (WCHAR: wchar_t on Windows,
// char16_t elsewhere), and the one place where it meets the parser's own
// UTF-16 text, which is char16_t on every platform.
#pragma once

#include <string>
#include <string_view>

#include "platform/win_types.h"

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 code unit");

// Both unit types hold UTF-16 code units of the same size, so a text of one
// is read as a text of the other.
inline const char16_t* AsUtf16(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }
inline char16_t* AsUtf16(WCHAR* text) { return reinterpret_cast<char16_t*>(text); }
inline const WCHAR* AsWide(const char16_t* text) { return reinterpret_cast<const WCHAR*>(text); }
inline WCHAR* AsWide(char16_t* text) { return reinterpret_cast<WCHAR*>(text); }
