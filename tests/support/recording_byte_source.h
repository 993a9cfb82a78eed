// The host kit's byte source over bytes in memory, with fault injection and
// a record of every call.
//
//   ComPtr<RecordingByteSource> source = RecordingByteSource::Create(file);
//   source->SetMaxChunk(100);              // short reads of at most 100 bytes
//   source->FailRead(3, E_FAIL);           // the third data read fails
//   ... run the code under test ...
//   EXPECT_EQ(source->Calls()[0].position, 0u);
//
// Data reads are calls with a buffer; a call with a null buffer and length 0
// is a skip hint, recorded but not counted as a data read. Reads past the end
// deliver what there is (possibly 0 bytes) and succeed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/memory_byte_source.h"
#include "tests/support/box_builder.h"

namespace mp4test {

struct ReadCall {
  uint64_t position = 0;
  uint32_t requested = 0;  // the in length
  uint32_t delivered = 0;  // the out length
  bool skipHint = false;   // null buffer and length 0
  HRESULT result = S_OK;
};

class RecordingByteSource final : public hostkit::MemoryByteSource {
 public:
  static hostkit::ComPtr<RecordingByteSource> Create(Bytes data);

  // Fault injection; each stays in force until changed.
  void FailRead(uint32_t nth, HRESULT result);              // the nth data read (1-based) fails
  void FailReadsFrom(uint64_t position, HRESULT result);    // data reads starting at or after position fail
  void SetMaxChunk(uint32_t bytes);                         // deliver at most this many bytes per call
  void SetVisibleLength(uint64_t length);                   // pretend the data ends here

  // The record: every ReadAt call in order.
  std::vector<ReadCall> Calls() const;
  uint32_t CallCount() const;      // every ReadAt call, hints included
  uint32_t DataReadCount() const;  // calls with a buffer
  void ClearCalls();
  uint32_t PropertyReadCount() const;  // IPropertyBag::Read calls

  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override;
  HRESULT Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) override;

 private:
  explicit RecordingByteSource(Bytes data) : MemoryByteSource(std::move(data)) {}
  HRESULT InjectedFailure(uint64_t position) const;

  mutable std::mutex mutex_;
  std::vector<ReadCall> calls_;
  uint32_t dataReads_ = 0;
  uint32_t failNth_ = 0;
  HRESULT failNthResult_ = S_OK;
  std::optional<uint64_t> failFrom_;
  HRESULT failFromResult_ = S_OK;
  uint32_t maxChunk_ = UINT32_MAX;
  uint64_t visibleLength_ = UINT64_MAX;
  uint32_t propertyReads_ = 0;
};

}  // namespace mp4test
