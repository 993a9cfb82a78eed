// Windows text at the host's edges: UTF-8 to and from the system's wide
// text, and the system's message for an error code.
#pragma once

#include <string>

namespace hostkit {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text, size_t length);
// The system's message for a Win32 error code, without the line break.
std::string SystemErrorText(unsigned long error);

}  // namespace hostkit
