/*
 * Turns each reported BSTR into UTF-8 and judges its length prefix along the way, with one mutex
 * guarding list and count, since reports and queries may come from different threads.
 */
#include "hostkit/error_sink.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "hostkit/utf_text.h"
#include "platform/wide_text.h"

namespace hostkit {

ComPtr<ErrorSink> ErrorSink::Create(Echo echo) { return ComPtr<ErrorSink>::Adopt(new ErrorSink(echo)); }

std::vector<std::string> ErrorSink::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

uint32_t ErrorSink::MalformedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return malformed_;
}

HRESULT ErrorSink::QueryInterface(REFIID iid, void** object) {
  const bool known = iid == IID_IUnknown || iid == IID_IErrorSink;
  return AnswerInterface(known ? static_cast<IErrorSink*>(this) : nullptr, object);
}

HRESULT ErrorSink::Report(BSTR message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!message) {
    // A null message still adds an empty entry, so the list has one entry per report.
    ++malformed_;
    messages_.emplace_back();
    return S_OK;
  }
  // The 32-bit byte length sits just before the text.
  uint32_t byteLength;
  std::memcpy(&byteLength, reinterpret_cast<const uint8_t*>(message) - 4, 4);
  const size_t units = byteLength / 2;
  // Testing the unit at the prefix's end first bounds the scan after it. An embedded zero also
  // counts: a prefix of 6 bytes over "a", 0, "b" scans 1 unit, not 3.
  if (byteLength % 2 != 0 || message[units] != 0 || std::char_traits<char16_t>::length(AsUtf16(message)) != units)
    ++malformed_;
  messages_.push_back(ToUtf8(AsUtf16(message), units));
  if (echo_ == kKeepAndPrint) std::fprintf(stderr, "%s\n", messages_.back().c_str());
  return S_OK;
}

}  // namespace hostkit
