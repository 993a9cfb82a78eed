// BSTR: a 32-bit byte length, the UTF-16 text, then a zero unit. The pointer
// handed out addresses the text.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/oleauto.h"

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);

uint32_t* PrefixOf(BSTR text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(text) - kPrefixBytes);
}

}  // namespace

PLATFORM_API BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
  // The byte length must fit the 32-bit prefix.
  if (length > std::numeric_limits<uint32_t>::max() / sizeof(WCHAR)) return nullptr;
  const size_t byteLength = size_t{length} * sizeof(WCHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefixBytes + byteLength + sizeof(WCHAR)));
  if (!block) return nullptr;
  const uint32_t prefix = static_cast<uint32_t>(byteLength);
  std::memcpy(block, &prefix, kPrefixBytes);
  auto* result = reinterpret_cast<BSTR>(block + kPrefixBytes);
  if (text) std::memcpy(result, text, byteLength);
  result[length] = 0;
  return result;
}

PLATFORM_API void SysFreeString(BSTR text) {
  if (text) std::free(PrefixOf(text));
}

PLATFORM_API UINT SysStringByteLen(BSTR text) { return text ? *PrefixOf(text) : 0; }

PLATFORM_API UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(WCHAR); }
