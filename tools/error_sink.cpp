/*
 * Converts each reported BSTR to UTF-8 once, so the kept copy and the printed line are the same
 * text.
 */
#include "tools/error_sink.h"

#include <cstdio>

#include "tools/text_util.h"

ErrorSink* ErrorSink::Create() {
  auto* sink = new ErrorSink();
  sink->InnerUnknown()->AddRef();
  return sink;
}

HRESULT ErrorSink::Report(BSTR message) {
  if (!message) return E_POINTER;
  messages_.push_back(BstrToUtf8(message));
  std::fprintf(stderr, "%s\n", messages_.back().c_str());
  return S_OK;
}
