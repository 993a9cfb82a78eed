// The host's byte source over bytes in memory. Reads past the end deliver
// what there is (possibly nothing) and succeed; a call with a null buffer and
// length 0 is a skip hint and succeeds. Given a file time, the source also
// answers IPropertyBag, whose Read("FileTime") gives it as VT_UI8.
//
//   ComPtr<MemoryByteSource> source = MemoryByteSource::Create(bytes);
//   source->EnablePropertyBag(fileTime);
//   parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"

namespace hostkit {

class MemoryByteSource : public IByteSource, public IPropertyBag, public RefCounted {
 public:
  static ComPtr<MemoryByteSource> Create(std::vector<uint8_t> data);

  // Set before the source is handed out.
  void EnablePropertyBag(uint64_t fileTime) { fileTime_ = fileTime; }
  const std::vector<uint8_t>& Data() const { return data_; }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  // IByteSource
  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override;
  // IPropertyBag
  HRESULT Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) override;
  HRESULT Write(LPCWSTR propertyName, VARIANT* value) override;

 protected:
  explicit MemoryByteSource(std::vector<uint8_t> data) : data_(std::move(data)) {}
  // Copies up to `wanted` bytes at `position` from the first `end` bytes of
  // the data; the count copied.
  uint32_t CopyAt(uint64_t position, void* buffer, uint32_t wanted, uint64_t end) const;

 private:
  const std::vector<uint8_t> data_;
  std::optional<uint64_t> fileTime_;
};

}  // namespace hostkit
