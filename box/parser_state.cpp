/*
 * Passes a parse error to the host's error sink as a temporary BSTR, and does nothing when there
 * is no sink or the allocation fails.
 */
#include "box/parser_state.h"

#include <cstring>

#include "host/host_interfaces.h"
#include "platform/oleauto.h"

void ParserState::ReportError(const char* message) {
  if (!errorSink) return;
  static const char kPrefix[] = "MP4: ";
  // Leaves out the literal's terminating zero: 6 - 1 = 5 characters.
  const size_t prefixLength = sizeof(kPrefix) - 1;
  const size_t messageLength = std::strlen(message);
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(prefixLength + messageLength));
  if (!text) return;
  // Messages are ASCII, so each byte is one UTF-16 unit.
  for (size_t i = 0; i < prefixLength; ++i) text[i] = static_cast<WCHAR>(kPrefix[i]);
  for (size_t i = 0; i < messageLength; ++i)
    text[prefixLength + i] = static_cast<WCHAR>(static_cast<unsigned char>(message[i]));
  errorSink->Report(text);
  // Freed once Report returns, so the pointer is valid only during that call.
  SysFreeString(text);
}
