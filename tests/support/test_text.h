// UTF-8 / UTF-16 conversion for test expectations, independent of the code
// under test. Ill-formed input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/oleauto.h"

namespace mp4test {

std::string Utf8FromUtf16(std::u16string_view text);
std::u16string Utf16FromUtf8(std::string_view text);
// The UTF-16 text of a BSTR, whose unit is WCHAR (wchar_t on Windows).
std::u16string BstrText(BSTR text);

}  // namespace mp4test
