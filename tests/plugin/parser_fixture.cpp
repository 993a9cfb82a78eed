/*
 * Builds a parser through its factory and drives it through its COM interfaces for the tests. The
 * constructor and StartOver pair each parser with its own property bag, so settings reach the
 * object that is opened next. Open wraps the bytes in a new recording source and passes it on with
 * the current sink and allocator, and ReadAll then pulls frames from that parser.
 */
#include "tests/plugin/parser_fixture.h"

#include "platform/oleauto.h"
#include "plugin/parser_factory.h"
#include "tests/support/parser_settings.h"

namespace mp4test {

hostkit::ComPtr<IMediaParser> CreateParser() {
  void* object = nullptr;
  if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, &object))) return {};
  // The factory's reference is taken over without adding another.
  return hostkit::ComPtr<IMediaParser>::Adopt(static_cast<IMediaParser*>(object));
}

ParserTest::ParserTest() : parser(CreateParser()) {
  if (parser) parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
}

void ParserTest::StartOver() {
  bag = {};
  parser = CreateParser();
  if (parser) parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  sink = hostkit::ErrorSink::Create();
  allocator = RecordingAllocator::Create();
}

HRESULT ParserTest::Open(const Bytes& file, uint64_t start) {
  // The zeros move the file to `start`.
  source = RecordingByteSource::Create(Cat({Zeros(start), file}));
  return parser->Open(source.Get(), start, sink.Get(), allocator.Get());
}

HRESULT ParserTest::SetAvoidSeeks(bool on) { return WriteBoolSetting(bag.Get(), WIDE("AvoidSeeks"), on); }

HRESULT ParserTest::SetExtensions(bool on) { return WriteBoolSetting(bag.Get(), WIDE("Extensions"), on); }

HRESULT ParserTest::ReadProperty(const WCHAR* name, VARIANT& value) {
  VariantInit(&value);
  return bag->Read(name, &value, nullptr);
}

uint64_t ParserTest::ReadUInt64(const WCHAR* name) {
  VARIANT value;
  if (FAILED(ReadProperty(name, value)) || value.vt != VT_UI8) return UINT64_MAX;
  return value.ullVal;
}

std::vector<DeliveredFrame> ParserTest::ReadAll(HRESULT* end) {
  return CollectFrames([this](IHostFrame** frame) { return parser->ReadFrame(0, frame); }, end);
}

}  // namespace mp4test
