// Basic Windows types and result codes, and the one way of writing wide
// literals: the system's own types on Windows, the stand-in's elsewhere.
#pragma once

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include "platform/linux/win_types.h"
#endif
