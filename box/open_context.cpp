#include "box/open_context.h"

#include <algorithm>
#include <cstring>

#include "host/host_interfaces.h"
#include "platform/oleauto.h"

bool OpenContext::SourceHolds(uint64_t end) {
  if (end == 0) return true;
  // Parsers driven without Open have only the cursor's source.
  IByteSource* file = source ? source : cursor.Source();
  if (!file) return false;
  // What the movie's own reads have shown costs no read.
  if (end <= cursor.HeldEnd()) return true;
  if (end > cursor.EndBound()) return false;
  uint8_t byte = 0;
  uint32_t length = 1;
  return SUCCEEDED(file->ReadAt(end - 1, &byte, &length)) && length == 1;
}

uint64_t OpenContext::SourceEnd(uint64_t limit) {
  if (!source && !cursor.Source()) return limit;  // nothing to measure
  // The data ends at or after HeldEnd and at or before EndBound.
  uint64_t held = std::min(limit, cursor.HeldEnd());
  limit = std::min(limit, cursor.EndBound());
  if (held >= limit || SourceHolds(limit)) return limit;
  // A source that cannot seek is not searched backwards: what its reads have
  // shown is all there is.
  if (avoidSeeks) return held;
  // SourceHolds(held) is true, SourceHolds(limit) false.
  while (limit - held > 1) {
    const uint64_t middle = held + (limit - held) / 2;
    if (SourceHolds(middle))
      held = middle;
    else
      limit = middle;
  }
  return held;
}

void OpenContext::ReportError(const char* message) {
  if (!errorSink) return;
  static const char kPrefix[] = "MP4: ";
  const size_t prefixLength = sizeof(kPrefix) - 1;
  const size_t messageLength = std::strlen(message);
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(prefixLength + messageLength));
  if (!text) return;
  // Messages are ASCII, so each byte is one UTF-16 unit.
  for (size_t i = 0; i < prefixLength; ++i) text[i] = static_cast<WCHAR>(kPrefix[i]);
  for (size_t i = 0; i < messageLength; ++i)
    text[prefixLength + i] = static_cast<WCHAR>(static_cast<unsigned char>(message[i]));
  errorSink->Report(text);
  SysFreeString(text);
}
