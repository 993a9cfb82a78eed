/*
 * Stores numbers, UTF-8 text and byte blocks in a VARIANT that then owns its copy. For text and
 * bytes the type is set only after the allocation has succeeded, so a failure leaves no half-built
 * value.
 */
#include "codec/property_setters.h"

#include <cstring>

#include "platform/oleauto.h"
#include "textconv/textconv.h"

HRESULT SetPropertyUInt32(VARIANT* value, uint32_t number) {
  if (value->vt != VT_EMPTY && value->vt != VT_UI4) return E_FAIL;
  value->vt = VT_UI4;
  value->ulVal = number;
  return S_OK;
}

HRESULT SetPropertyUInt64(VARIANT* value, uint64_t number) {
  if (value->vt != VT_EMPTY && value->vt != VT_UI8) return E_FAIL;
  value->vt = VT_UI8;
  value->ullVal = number;
  return S_OK;
}

HRESULT SetPropertyString(VARIANT* value, const uint8_t* utf8, uint32_t byteCount) {
  if (value->vt != VT_EMPTY && value->vt != VT_BSTR) return E_FAIL;
  if (!utf8) return E_INVALIDARG;
  // Frees a BSTR from an earlier read, so that the same VARIANT can be passed again; if the
  // allocation below fails, it stays VT_EMPTY.
  VariantClear(value);
  const uint32_t units = Utf8ToUtf16(utf8, byteCount, nullptr, 0);
  BSTR text = SysAllocStringLen(nullptr, units);
  if (!text) return E_OUTOFMEMORY;
  Utf8ToUtf16(utf8, byteCount, reinterpret_cast<char16_t*>(text), units);
  value->vt = VT_BSTR;
  value->bstrVal = text;
  return S_OK;
}

HRESULT SetPropertyBytes(VARIANT* value, const uint8_t* bytes, uint32_t count) {
  // Even a byte array from an earlier call is refused, since nothing here frees the old one.
  if (value->vt != VT_EMPTY) return E_FAIL;
  SAFEARRAYBOUND bound{count, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_UI1, 1, &bound);
  if (!array) return E_OUTOFMEMORY;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) {
    SafeArrayDestroy(array);
    return E_FAIL;
  }
  if (count) std::memcpy(data, bytes, count);
  SafeArrayUnaccessData(array);
  value->vt = VT_ARRAY | VT_UI1;
  value->parray = array;
  return S_OK;
}
