// The host's error sink: keeps every reported message as UTF-8, in order,
// and, for the command-line host, writes each to standard error as it
// arrives. A report whose BSTR is null or malformed (an odd or wrong length
// prefix) is counted, so that a caller can check the parser's promise.
//
//   ComPtr<ErrorSink> sink = ErrorSink::Create(ErrorSink::kKeep);
//   parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
//   EXPECT_EQ(sink->Messages(), std::vector<std::string>{"MP4: ..."});
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"

namespace hostkit {

class ErrorSink final : public IErrorSink, public RefCounted {
 public:
  enum Echo { kKeep, kKeepAndPrint };
  static ComPtr<ErrorSink> Create(Echo echo = kKeep);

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
  explicit ErrorSink(Echo echo) : echo_(echo) {}

  const Echo echo_;
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  uint32_t malformed_ = 0;
};

}  // namespace hostkit
