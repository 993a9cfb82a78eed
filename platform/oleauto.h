// OLE Automation: BSTR, VARIANT and SAFEARRAY calls.
#pragma once

#include "platform/win_types.h"

PLATFORM_API BSTR SysAllocStringLen(const WCHAR* text, UINT length);
PLATFORM_API void SysFreeString(BSTR text);
PLATFORM_API UINT SysStringLen(BSTR text);
PLATFORM_API UINT SysStringByteLen(BSTR text);

PLATFORM_API void VariantInit(VARIANT* value);
PLATFORM_API HRESULT VariantClear(VARIANT* value);
// Converts source into destination (which may be the same VARIANT). Supports at
// least VT_BOOL from the integer, boolean and string types.
PLATFORM_API HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags,
                                       VARTYPE type);

PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND* bounds);
PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
