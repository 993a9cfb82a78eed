// UTF-8 to UTF-16 and back at the host's edges; ill-formed input becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace hostkit {

std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(const char16_t* text, size_t length);
std::string BstrToUtf8(BSTR text);

}  // namespace hostkit
