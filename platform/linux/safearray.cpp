// One-dimensional SAFEARRAYs of plain numeric elements.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/oleauto.h"

namespace {

// Element size of the types an array may hold; 0 for types refused here.
ULONG ElementSize(VARTYPE type) {
  // The zero for refused types is what SafeArrayCreate tests, and it keeps AllocateArray from
  // dividing by zero.
  switch (type) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
      return 4;
    case VT_I8:
    case VT_UI8:
      return 8;
    default:
      return 0;
  }
}

SAFEARRAY* AllocateArray(ULONG elementSize, const SAFEARRAYBOUND& bound) {
  const size_t count = bound.cElements;
  // Dividing the limit avoids a product that could itself wrap.
  if (count > std::numeric_limits<size_t>::max() / elementSize) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!array) return nullptr;
  // Some data is always allocated so that an empty array still has a data pointer.
  array->pvData = std::calloc(count ? count : 1, elementSize);
  if (!array->pvData) {
    // Releases the descriptor, so a failed allocation leaves nothing behind.
    std::free(array);
    return nullptr;
  }
  array->cDims = 1;
  array->cbElements = elementSize;
  // Keeps the lower bound as well as the count.
  array->rgsabound[0] = bound;
  return array;
}

}  // namespace

PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND* bounds) {
  const ULONG elementSize = ElementSize(type);
  if (dims != 1 || !bounds || elementSize == 0) return nullptr;
  return AllocateArray(elementSize, bounds[0]);
}

PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // One more lock would wrap the count to 0 and make an accessed array look free to destroy.
  if (array->cLocks == std::numeric_limits<ULONG>::max()) return E_UNEXPECTED;
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  // Each release must pair with an earlier access; an extra one is refused rather than wrapping
  // below 0.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  // Refuses before anything is freed, so the array stays usable and can be destroyed after the
  // last unaccess.
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  // Copying null succeeds and yields null.
  if (!array) return S_OK;
  if (array->cDims != 1) return E_INVALIDARG;
  // The copy gets a zeroed descriptor of its own, so it starts unlocked even while the source is
  // being accessed.
  SAFEARRAY* result = AllocateArray(array->cbElements, array->rgsabound[0]);
  if (!result) return E_OUTOFMEMORY;
  // Widening to size_t before multiplying keeps the byte count from wrapping: 0x20000000 elements
  // of 8 bytes would come out as 0 in 32 bits.
  std::memcpy(result->pvData, array->pvData, size_t{array->rgsabound[0].cElements} * array->cbElements);
  *copy = result;
  return S_OK;
}
