// An IErrorSink that keeps every reported message as UTF-8.
//
//   ComRef<ErrorSink> sink = ErrorSink::Create();
//   parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
//   EXPECT_EQ(sink->Messages(), std::vector<std::string>{"MP4: ..."});
//   EXPECT_EQ(sink->MalformedCount(), 0u);
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "tests/support/com_ref.h"

namespace mp4test {

class ErrorSink final : public IErrorSink, public TestRefCount {
 public:
  static ComRef<ErrorSink> Create();

  std::vector<std::string> Messages() const;
  // Reports whose BSTR was null, or whose length prefix was odd or did not
  // match the terminating zero unit.
  uint32_t MalformedCount() const;

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  // IErrorSink
  HRESULT Report(BSTR message) override;

 private:
  ErrorSink() = default;

  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  uint32_t malformed_ = 0;
};

}  // namespace mp4test
