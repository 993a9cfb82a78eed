// The host's error sink: every message goes to standard error as it arrives
// and is kept for the JSON output.
#pragma once

#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "platform/com_object.h"

class ErrorSink final : public IErrorSink, public ComObjectRoot {
 public:
  // A sink with one reference, held by the caller.
  static ErrorSink* Create();

  const std::vector<std::string>& Messages() const { return messages_; }

  COM_DELEGATING_UNKNOWN()
  void* FindInterface(REFIID iid) override { return iid == IID_IErrorSink ? static_cast<IErrorSink*>(this) : nullptr; }
  HRESULT Report(BSTR message) override;

 private:
  ErrorSink() = default;
  ~ErrorSink() override = default;

  std::vector<std::string> messages_;
};
