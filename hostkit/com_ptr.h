// One counted reference to a COM interface, for every host-side program: the
// command-line host, the tests, the fuzz drivers and the benchmarks.
//
//   ComPtr<IMediaParser> parser = ComPtr<IMediaParser>::Adopt(created);
//   ComPtr<IPropertyBag> bag = parser.As<IPropertyBag>(IID_IPropertyBag);
//   parser->ReadFrame(0, frame.Put());
#pragma once

#include <utility>

#include "platform/com_base.h"

namespace hostkit {

template <typename T>
class ComPtr;

// `object` asked for another interface; empty when it has none.
template <typename T>
ComPtr<T> QueryAs(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &found)) || !found) return {};
  return ComPtr<T>::Adopt(static_cast<T*>(found));
}

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }

  // Takes over a reference the caller holds.
  static ComPtr Adopt(T* object) {
    ComPtr ref;
    ref.object_ = object;
    return ref;
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // For out parameters: drops the current reference first.
  T** Put() {
    Reset();
    return &object_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  void Reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }

  // The same object asked for another interface; empty when it has none.
  template <typename U>
  ComPtr<U> As(REFIID iid) const {
    return QueryAs<U>(object_, iid);
  }

 private:
  T* object_ = nullptr;
};

}  // namespace hostkit
