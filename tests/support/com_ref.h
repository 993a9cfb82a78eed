// Reference counting for the test doubles, and a smart pointer for holding
// them (or any COM interface) in tests.
//
//   ComRef<MemoryByteSource> source = MemoryByteSource::Create(bytes);
//   parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
//   EXPECT_EQ(source->RefCount(), 1u);  // the parser let go of it
#pragma once

#include <atomic>
#include <utility>

#include "platform/com_base.h"

namespace mp4test {

// Base of the test doubles: the count starts at 1 (the creator's reference);
// the last Release deletes the object. Classes forward AddRef/Release here.
class TestRefCount {
 public:
  TestRefCount(const TestRefCount&) = delete;
  TestRefCount& operator=(const TestRefCount&) = delete;
  ULONG RefCount() const { return refs_.load(); }

 protected:
  TestRefCount() = default;
  virtual ~TestRefCount() = default;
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

// Holds one reference to a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already holds.
  static ComRef Adopt(T* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { Reset(); }

  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** Out() {
    Reset();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace mp4test
