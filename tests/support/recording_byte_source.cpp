/*
 * Serves reads from bytes in memory and records their outcome. A data read is counted, checked
 * against the injected failures, copied within the chunk and visible-length limits, and then
 * recorded. One mutex guards settings, counters and record, so a test can use them while another
 * thread reads.
 */
#include "tests/support/recording_byte_source.h"

#include <algorithm>

namespace mp4test {

hostkit::ComPtr<RecordingByteSource> RecordingByteSource::Create(Bytes data) {
  return hostkit::ComPtr<RecordingByteSource>::Adopt(new RecordingByteSource(std::move(data)));
}

void RecordingByteSource::FailRead(uint32_t nth, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failNth_ = nth;
  failNthResult_ = result;
}

void RecordingByteSource::FailReadsFrom(uint64_t position, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  failFrom_ = position;
  failFromResult_ = result;
}

void RecordingByteSource::SetMaxChunk(uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxChunk_ = bytes;
}

void RecordingByteSource::SetVisibleLength(uint64_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  visibleLength_ = length;
}

std::vector<ReadCall> RecordingByteSource::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

uint32_t RecordingByteSource::CallCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<uint32_t>(calls_.size());
}

uint32_t RecordingByteSource::DataReadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dataReads_;
}

// Empties only the list. dataReads_ goes on counting, so the nth of FailRead still counts from the
// creation of the source.
void RecordingByteSource::ClearCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

uint32_t RecordingByteSource::PropertyReadCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return propertyReads_;
}

// Called with mutex_ held and after the read was counted, so dataReads_ is this read's own 1-based
// number. If both failures apply, the one by number wins.
HRESULT RecordingByteSource::InjectedFailure(uint64_t position) const {
  if (failNth_ != 0 && dataReads_ == failNth_) return failNthResult_;
  if (failFrom_ && position >= *failFrom_) return failFromResult_;
  return S_OK;
}

HRESULT RecordingByteSource::ReadAt(uint64_t position, void* buffer, uint32_t* length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!length) return E_POINTER;
  ReadCall call;
  call.position = position;
  call.requested = *length;
  call.skipHint = !buffer && *length == 0;
  if (call.skipHint) {
    calls_.push_back(call);
    return S_OK;
  }
  // A null buffer with a nonzero length is recorded as E_POINTER but not counted, so it does not
  // use up a FailRead number.
  if (!buffer) {
    call.result = E_POINTER;
  } else {
    ++dataReads_;
    call.result = InjectedFailure(position);
  }
  // With SetMaxChunk(100), a request for 500 bytes copies at most 100, while call.requested keeps
  // 500.
  if (SUCCEEDED(call.result)) call.delivered = CopyAt(position, buffer, std::min(*length, maxChunk_), visibleLength_);
  // A failing source reports nothing delivered.
  *length = call.delivered;
  calls_.push_back(call);
  return call.result;
}

HRESULT RecordingByteSource::Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++propertyReads_;
  return MemoryByteSource::Read(propertyName, value, errorLog);
}

}  // namespace mp4test
