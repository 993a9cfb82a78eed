// On Windows the platform is the system itself: its own headers declare the
// types, COM, OLE Automation and the Win32 calls. What follows are the few
// names the sources use that those headers lack.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif

#include <windows.h>
#include <objbase.h>
#include <ocidl.h>
#include <oleauto.h>

// A wide string or character literal: WIDE("text"), WIDE('x'). WCHAR is the
// system's wchar_t here, a UTF-16 code unit.
#define WIDE(text) L##text

// Functions of our own platform code (the registry-script processing), linked
// statically into the module.
#define PLATFORM_API extern "C"

constexpr UINT CP_WINDOWS_1252 = 1252;
