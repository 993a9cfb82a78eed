// Reference counting and interface lookup for COM objects, with aggregation.
//
// An object derives from its interfaces and from ComObjectRoot, puts
// COM_DELEGATING_UNKNOWN() in its class body and answers FindInterface. Its
// IUnknown methods delegate to the outer unknown when the object is aggregated,
// else to the object's own (non-delegating) unknown, which is the identity
// handed to an aggregating outer object.
#pragma once

#include <atomic>
#include <new>

#include "platform/com_base.h"

class ComObjectRoot {
 public:
  ComObjectRoot(const ComObjectRoot&) = delete;
  ComObjectRoot& operator=(const ComObjectRoot&) = delete;

  // The interface pointer for `iid`, without a reference, or null. Asked for
  // IID_IUnknown it names the object's first interface, which is then its
  // identity; an aggregated object's identity is its inner unknown instead.
  virtual void* FindInterface(REFIID iid) = 0;

  // The non-delegating unknown: what an aggregating outer object holds.
  IUnknown* InnerUnknown() { return &inner_; }
  IUnknown* ControllingUnknown() { return outer_ ? outer_ : &inner_; }

 protected:
  explicit ComObjectRoot(IUnknown* outer = nullptr) : outer_(outer) { inner_.self = this; }
  virtual ~ComObjectRoot() = default;

  HRESULT DelegatingQueryInterface(REFIID iid, void** object) {
    return ControllingUnknown()->QueryInterface(iid, object);
  }
  ULONG DelegatingAddRef() { return ControllingUnknown()->AddRef(); }
  ULONG DelegatingRelease() { return ControllingUnknown()->Release(); }

 private:
  struct Inner final : IUnknown {
    ComObjectRoot* self = nullptr;
    HRESULT QueryInterface(REFIID iid, void** object) override {
      if (!object) return E_POINTER;
      *object = nullptr;
      void* found = self->FindInterface(iid);
      if (iid == IID_IUnknown && (self->outer_ || !found)) found = static_cast<IUnknown*>(this);
      if (!found) return E_NOINTERFACE;
      static_cast<IUnknown*>(found)->AddRef();
      *object = found;
      return S_OK;
    }
    ULONG AddRef() override { return self->refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override {
      ULONG left = self->refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
      if (left == 0) delete self;
      return left;
    }
  };

  std::atomic<ULONG> refs_{0};
  IUnknown* outer_;
  Inner inner_;
};

#define COM_DELEGATING_UNKNOWN()                                                                  \
  HRESULT QueryInterface(REFIID iid, void** object) override {                                  \
    return DelegatingQueryInterface(iid, object);                                               \
  }                                                                                             \
  ULONG AddRef() override { return DelegatingAddRef(); }                                        \
  ULONG Release() override { return DelegatingRelease(); }

// Creates T(outer), answers `iid` through its non-delegating unknown and
// destroys it again when that fails. The aggregation rule: an outer unknown may
// ask only for IID_IUnknown. T's constructor must not throw; T's
// `HRESULT Initialize()` finishes the set-up (a failure destroys the object
// and is returned).
template <typename T>
HRESULT CreateComObject(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  T* created = new (std::nothrow) T(outer);
  if (!created) return E_OUTOFMEMORY;
  IUnknown* inner = created->InnerUnknown();
  inner->AddRef();  // hold the object while it is set up
  HRESULT hr = created->Initialize();
  if (SUCCEEDED(hr)) hr = inner->QueryInterface(iid, object);
  inner->Release();  // destroys it when nothing else holds it
  return hr;
}
