/*
 * Serves reads from a byte vector while logging them and injecting configured faults. The setters
 * change what later reads see: a failure, a shorter file or smaller pieces. ReadAt applies those
 * settings and records the outcome, which the getters then return. These share mutex_, so a test
 * can adjust or inspect the source while another thread reads.
 */
#include "tests/support/memory_byte_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/wide_text.h"

namespace mp4test {

ComRef<MemoryByteSource> MemoryByteSource::Create(Bytes data) {
  return ComRef<MemoryByteSource>::Adopt(new MemoryByteSource(std::move(data)));
}

// Reads are counted from 1, so an nth of 0 turns this fault off.
void MemoryByteSource::FailRead(uint32_t nth, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNth_ = nth;
  failNthResult_ = result;
}

void MemoryByteSource::FailReadsFrom(uint64_t position, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failFrom_ = position;
  failFromResult_ = result;
}

void MemoryByteSource::SetMaxChunk(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxChunk_ = bytes;
}

void MemoryByteSource::SetVisibleLength(uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  visibleLength_ = length;
}

void MemoryByteSource::EnablePropertyBag(uint64_t fileTime) {
  std::lock_guard<std::mutex> lock(mutex_);
  propertyBag_ = true;
  fileTime_ = fileTime;
}

std::vector<ReadCall> MemoryByteSource::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

uint32_t MemoryByteSource::CallCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(calls_.size());
}

uint32_t MemoryByteSource::DataReadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataReads_;
}

// Only the log is emptied. The data read count goes on, and FailRead still counts from the earlier
// reads.
void MemoryByteSource::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

uint32_t MemoryByteSource::PropertyReadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return propertyReads_;
}

HRESULT MemoryByteSource::QueryInterface(REFIID iid, void** object) {
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown || iid == IID_IByteSource) found = static_cast<IByteSource*>(this);
  // The property bag is offered only after EnablePropertyBag, so by default a caller sees a source
  // without one.
  if (iid == IID_IPropertyBag && propertyBag_) found = static_cast<IPropertyBag*>(this);
  return AnswerInterface(found, object);
}

// The caller must hold mutex_ and have counted the current read already. The nth-read fault wins
// over the position fault, which looks only at where a read starts: with a limit of 100, a read of
// 20 bytes at 90 is not failed.
HRESULT MemoryByteSource::InjectedFailure(uint64_t position) const {
  if (failNth_ != 0 && dataReads_ == failNth_) return failNthResult_;
  if (failFrom_ && position >= *failFrom_) return failFromResult_;
  return S_OK;
}

HRESULT MemoryByteSource::ReadAt(uint64_t position, void* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This early return leaves no entry in the log, unlike the null buffer case below.
  if (!length) return E_POINTER;
  ReadCall call;
  call.position = position;
  call.requested = *length;
  // A null buffer with zero length succeeds and is logged, but does not count as a data read.
  call.skipHint = !buffer && *length == 0;
  if (call.skipHint) {
    calls_.push_back(call);
    return S_OK;
  }
  if (!buffer) {
    call.result = E_POINTER;
  } else {
    ++dataReads_;
    call.result = InjectedFailure(position);
  }
  if (SUCCEEDED(call.result)) {
    uint64_t end = std::min<uint64_t>(data_.size(), visibleLength_);
    uint64_t available = position < end ? end - position : 0;
    // With 100 bytes, a visible length of 80 and chunks of at most 16, a 32-byte read at 50
    // delivers 16 and one at 70 delivers 10. At or past the end it delivers 0 and still succeeds.
    call.delivered = static_cast<uint32_t>(std::min<uint64_t>({*length, maxChunk_, available}));
    if (call.delivered) std::memcpy(buffer, data_.data() + position, call.delivered);
  }
  // A failing source reports nothing delivered.
  *length = call.delivered;
  calls_.push_back(call);
  return call.result;
}

HRESULT MemoryByteSource::Read(LPCWSTR propertyName, VARIANT* value, IErrorLog*) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the checks, so rejected requests are included.
  ++propertyReads_;
  if (!propertyName || !value) return E_POINTER;
  if (std::u16string_view(AsUtf16(propertyName)) != u"FileTime") return E_INVALIDARG;
  value->vt = VT_UI8;
  value->ullVal = fileTime_;
  return S_OK;
}

HRESULT MemoryByteSource::Write(LPCWSTR, VARIANT*) { return E_NOTIMPL; }

}  // namespace mp4test
