// Reference counting for the host's own COM objects (byte sources, frames,
// allocators, error sinks) and for test doubles: the count starts at 1, the
// creator's reference, and can be read, so that a caller can check that the
// parser let go of what it was given.
#pragma once

#include <atomic>

#include "platform/com_base.h"

namespace hostkit {

// Classes forward AddRef/Release here; the last Release deletes the object.
class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  ULONG RefCount() const { return refs_.load(); }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  ULONG AddRefCount() { return ++refs_; }
  // Out of line: inlined at every call site, the delete trips a false
  // free-nonheap-object warning in GCC for objects with several bases.
  ULONG ReleaseCount();

 private:
  std::atomic<ULONG> refs_{1};
};

// The tail of a QueryInterface: hands out `found` with a reference, or
// E_NOINTERFACE when it is null.
inline HRESULT AnswerInterface(IUnknown* found, void** object) {
  if (!object) return E_POINTER;
  *object = found;
  if (!found) return E_NOINTERFACE;
  found->AddRef();
  return S_OK;
}

}  // namespace hostkit
