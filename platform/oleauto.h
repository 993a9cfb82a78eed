// OLE Automation (BSTR, VARIANT, SAFEARRAY): the system's own on Windows,
// the stand-in's elsewhere.
#pragma once

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include "platform/linux/oleauto.h"
#endif
