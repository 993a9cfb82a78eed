// The Win32 calls the system relies on (critical sections, atomic counts,
// code pages, the thread locale, the registry): the system's own on Windows,
// the stand-in's elsewhere.
#pragma once

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include "platform/linux/win32.h"
#endif
