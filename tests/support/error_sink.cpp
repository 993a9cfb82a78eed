/*
 * Records each report under a mutex, so reports and queries may come from different threads.
 * Report checks the BSTR's layout and converts its text; the getters return copies taken under the
 * same lock.
 */
#include "tests/support/error_sink.h"

#include <cstring>
#include <string_view>

#include "platform/wide_text.h"
#include "tests/support/test_text.h"

namespace mp4test {

ComRef<ErrorSink> ErrorSink::Create() { return ComRef<ErrorSink>::Adopt(new ErrorSink()); }

std::vector<std::string> ErrorSink::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

uint32_t ErrorSink::MalformedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return malformed_;
}

HRESULT ErrorSink::QueryInterface(REFIID iid, void** object) {
  bool known = iid == IID_IUnknown || iid == IID_IErrorSink;
  return AnswerInterface(known ? static_cast<IErrorSink*>(this) : nullptr, object);
}

HRESULT ErrorSink::Report(BSTR message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!message) {
    ++malformed_;
    // An empty entry keeps one message per report, in order.
    messages_.emplace_back();
    return S_OK;
  }
  // The 32-bit byte length sits just before the text.
  uint32_t byteLength;
  std::memcpy(&byteLength, reinterpret_cast<const uint8_t*>(message) - 4, 4);
  size_t units = byteLength / 2;
  // The scan stops at the first zero unit, so a zero inside the text also counts as malformed. A
  // report adds at most one to the count.
  if (byteLength % 2 != 0 || message[units] != 0 || std::char_traits<char16_t>::length(AsUtf16(message)) != units) ++malformed_;
  messages_.push_back(Utf8FromUtf16(std::u16string_view(AsUtf16(message), units)));
  return S_OK;
}

}  // namespace mp4test
