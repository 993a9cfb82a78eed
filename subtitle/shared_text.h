// Byte buffers for the texts the subtitle code hands on. Storage that cannot
// be obtained is answered with std::bad_alloc, which the parser's entry points
// turn into E_OUTOFMEMORY.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "box/shared_bytes.h"

inline SharedBytesRef NewSharedBytes(uint32_t length) {
  SharedBytes* bytes = SharedBytesCreate(length);
  if (!bytes) throw std::bad_alloc();
  return SharedBytesRef::Adopt(bytes);
}

// The caller keeps texts far below 4 GiB (headers and event lines).
inline SharedBytesRef SharedBytesFromText(const std::string& text) {
  SharedBytes* bytes = SharedBytesCreateCopy(text.data(), static_cast<uint32_t>(text.size()));
  if (!bytes) throw std::bad_alloc();
  return SharedBytesRef::Adopt(bytes);
}
