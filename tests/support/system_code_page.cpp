/*
 * On Windows the guard changes nothing. Elsewhere it saves the current page before setting the new
 * one, so nested guards must end in reverse order.
 */
#include "tests/support/system_code_page.h"

namespace mp4test {

#ifdef _WIN32
std::vector<UINT> SystemCodePagesUnderTest() { return {GetACP()}; }
SystemCodePage::SystemCodePage(UINT) : previous_(GetACP()) {}
SystemCodePage::~SystemCodePage() = default;
#else
std::vector<UINT> SystemCodePagesUnderTest() { return {CP_WINDOWS_1252, CP_UTF8}; }
SystemCodePage::SystemCodePage(UINT codePage) : previous_(GetACP()) { PlatformSetSystemCodePage(codePage); }
SystemCodePage::~SystemCodePage() { PlatformSetSystemCodePage(previous_); }
#endif

}  // namespace mp4test
