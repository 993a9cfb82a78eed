// COM interfaces and the standard identifiers: the system's own on Windows,
// the stand-in's elsewhere.
#pragma once

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include "platform/linux/com_base.h"
#endif
