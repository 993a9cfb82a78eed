// OLE Automation: BSTR, VARIANT and SAFEARRAY calls.
#pragma once

#include "platform/win_types.h"

PLATFORM_API BSTR SysAllocStringLen(const WCHAR* text, UINT length);
PLATFORM_API void SysFreeString(BSTR text);
PLATFORM_API UINT SysStringLen(BSTR text);
PLATFORM_API UINT SysStringByteLen(BSTR text);

PLATFORM_API void VariantInit(VARIANT* value);
// Frees what the VARIANT owns (a BSTR or a SAFEARRAY) and leaves it VT_EMPTY.
PLATFORM_API HRESULT VariantClear(VARIANT* value);
// Clears destination and makes it a deep copy of source.
PLATFORM_API HRESULT VariantCopy(VARIANT* destination, const VARIANT* source);
// VariantChangeType flag: VT_BOOL becomes "True" or "False" rather than "-1" or "0".
constexpr uint16_t VARIANT_ALPHABOOL = 0x02;
// Converts source into destination (which may be the same VARIANT). Converts
// between VT_EMPTY (as source), the integer types, VT_BOOL and VT_BSTR (decimal
// integers; "true" and "false" too for VT_BOOL). On failure destination is unchanged.
PLATFORM_API HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags,
                                       VARTYPE type);

// One dimension of integer or VT_BOOL elements; data zeroed. Other shapes give null.
PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND* bounds);
PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Fails with DISP_E_ARRAYISLOCKED while the data is accessed.
PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy);
