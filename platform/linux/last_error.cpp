// The calling thread's last error code.
#include "platform/win32.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

PLATFORM_API DWORD GetLastError() { return lastError; }

PLATFORM_API void SetLastError(DWORD error) { lastError = error; }
