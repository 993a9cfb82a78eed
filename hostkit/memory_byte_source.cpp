/*
 * Answers reads by copying from a fixed byte vector, with CopyAt clamping each request to the
 * bytes that exist, and offers the property interface only once a file time is set.
 */
#include "hostkit/memory_byte_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/wide_text.h"

namespace hostkit {

ComPtr<MemoryByteSource> MemoryByteSource::Create(std::vector<uint8_t> data) {
  return ComPtr<MemoryByteSource>::Adopt(new MemoryByteSource(std::move(data)));
}

HRESULT MemoryByteSource::QueryInterface(REFIID iid, void** object) {
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown || iid == IID_IByteSource) found = static_cast<IByteSource*>(this);
  // Without a file time the interface is refused outright, so a caller need not find out through a
  // failing Read.
  if (iid == IID_IPropertyBag && fileTime_) found = static_cast<IPropertyBag*>(this);
  return AnswerInterface(found, object);
}

uint32_t MemoryByteSource::CopyAt(uint64_t position, void* buffer, uint32_t wanted, uint64_t end) const {
  end = std::min<uint64_t>(end, data_.size());
  // Comparing before subtracting keeps a position past the end from wrapping: of 10 bytes,
  // position 8 with 5 wanted yields 2, position 12 yields 0.
  const uint64_t available = position < end ? end - position : 0;
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(wanted, available));
  if (count) std::memcpy(buffer, data_.data() + position, count);
  return count;
}

HRESULT MemoryByteSource::ReadAt(uint64_t position, void* buffer, uint32_t* length) {
  if (!length) return E_POINTER;
  if (!buffer) return *length == 0 ? S_OK : E_POINTER;
  *length = CopyAt(position, buffer, *length, data_.size());
  return S_OK;
}

HRESULT MemoryByteSource::Read(LPCWSTR propertyName, VARIANT* value, IErrorLog*) {
  if (!propertyName || !value) return E_POINTER;
  if (std::u16string_view(AsUtf16(propertyName)) != u"FileTime" || !fileTime_) return E_INVALIDARG;
  // The variant's incoming type is overwritten unchecked.
  value->vt = VT_UI8;
  value->ullVal = *fileTime_;
  return S_OK;
}

HRESULT MemoryByteSource::Write(LPCWSTR, VARIANT*) { return E_NOTIMPL; }

}  // namespace hostkit
