/*
 * Drives the parser through its COM interfaces and collects what one track delivers. OpenAndRead
 * creates a parser, writes the setting, opens the file from a recording source, finds the wanted
 * track, reads its properties and then reads frames until the end. The track's index in the
 * parser's movie is used both to step the enumerator and to pick out its frames, so the two orders
 * must agree. Results gathered before an early return are kept.
 */
#include "tests/codec/opened_track.h"

#include <gtest/gtest.h>

#include "hostkit/error_sink.h"
#include "platform/oleauto.h"
#include "plugin/mp4_parser.h"
#include "plugin/parser_factory.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/recording_byte_source.h"
#include "tests/support/test_text.h"
#include "tests/support/parser_settings.h"

namespace mp4test {
namespace {

std::string ReadText(IPropertyBag* bag, const WCHAR* key) {
  VARIANT value;
  VariantInit(&value);
  if (bag->Read(key, &value, nullptr) != S_OK || value.vt != VT_BSTR) return {};
  // The text has to be copied before VariantClear frees the string.
  std::string text = Utf8FromUtf16(BstrText(value.bstrVal));
  VariantClear(&value);
  return text;
}

// Leaves `number` as it was when the property is missing or of another type, so the caller's
// default of 0 then means "none". A VT_UI4 value owns no memory and needs no clearing.
void ReadNumber(IPropertyBag* bag, const WCHAR* key, uint32_t& number) {
  VARIANT value;
  VariantInit(&value);
  if (bag->Read(key, &value, nullptr) == S_OK && value.vt == VT_UI4) number = value.ulVal;
}

Bytes ReadBytes(IPropertyBag* bag, const WCHAR* key) {
  VARIANT value;
  VariantInit(&value);
  if (bag->Read(key, &value, nullptr) != S_OK) return {};
  const SAFEARRAY* array = value.parray;
  const uint8_t* data = static_cast<const uint8_t*>(array->pvData);
  // The element count of the single dimension is the size in bytes. The copy is made before
  // VariantClear frees the array.
  Bytes bytes(data, data + array->rgsabound[0].cElements);
  VariantClear(&value);
  return bytes;
}

}  // namespace

hostkit::ComPtr<IMediaParser> CreateParser(bool extensions) {
  void* object = nullptr;
  if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, &object))) return {};
  // The pointer arrives with a reference already counted, as COM requires of out-parameters, so it
  // is adopted.
  hostkit::ComPtr<IMediaParser> parser = hostkit::ComPtr<IMediaParser>::Adopt(static_cast<IMediaParser*>(object));
  hostkit::ComPtr<IPropertyBag> settings;
  parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(settings.Put()));
  EXPECT_EQ(WriteBoolSetting(settings.Get(), WIDE("Extensions"), extensions), S_OK);
  return parser;
}

OpenedTrack OpenAndRead(const Bytes& file, bool extensions, uint32_t handlerType) {
  OpenedTrack facts;
  const hostkit::ComPtr<IMediaParser> parser = CreateParser(extensions);
  if (!parser) return facts;
  const hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(file);
  const hostkit::ComPtr<hostkit::ErrorSink> sink = hostkit::ErrorSink::Create();
  const hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
  facts.open = parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
  facts.messages = sink->Messages();
  // The messages are taken before this test, so a failed open can still be checked by what it
  // reported.
  if (facts.open != S_OK) return facts;

  // The track of the handler asked for, by its index in the parser's list.
  const Movie& state = static_cast<Mp4Parser*>(parser.Get())->MovieForTesting();
  // Ends equal to the track count if no track has the handler; Next then yields nothing, and the
  // result has S_OK for the open but no properties.
  uint32_t wanted = 0;
  while (wanted < state.tracks.Count() && state.tracks[wanted].handlerType != handlerType) ++wanted;
  hostkit::ComPtr<IEnumUnknown> tracks;
  EXPECT_EQ(parser->EnumTracks(tracks.Put()), S_OK);
  hostkit::ComPtr<IUnknown> item;
  if (wanted > 0) tracks->Skip(wanted);
  ULONG fetched = 0;
  if (tracks->Next(1, item.Put(), &fetched) != S_OK) return facts;
  hostkit::ComPtr<IPropertyBag> bag;
  item->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
  facts.codecId = ReadText(bag.Get(), WIDE("CodecID"));
  facts.codecPrivate = ReadBytes(bag.Get(), WIDE("CodecPrivate"));
  ReadNumber(bag.Get(), WIDE("FOURCC"), facts.fourcc);
  facts.audio = handlerType == FourCC("soun");
  if (facts.audio) {
    ReadNumber(bag.Get(), WIDE("Audio.BitDepth"), facts.bitDepth);
    ReadNumber(bag.Get(), WIDE("Audio.SamplingFreq"), facts.rate);
    ReadNumber(bag.Get(), WIDE("Audio.Channels"), facts.channels);
  }

  for (;;) {
    hostkit::ComPtr<IHostFrame> frame;
    const HRESULT hr = parser->ReadFrame(0, frame.Put());
    if (hr != S_OK) {
      // S_FALSE is the normal end of the file; any other code fails the test, and both end the
      // loop.
      EXPECT_EQ(hr, S_FALSE);
      break;
    }
    const hostkit::HostFrame* recorded = hostkit::HostFrame::From(frame.Get());
    // Frames of all tracks come from one sequence, so the others are read and passed over.
    if (recorded->TrackIndex() != wanted) continue;
    facts.headers.push_back(recorded->Header());
    // Copied because the frame is released at the end of each round.
    facts.payloads.push_back(Bytes(recorded->Data(), recorded->Data() + recorded->AllocatedSize()));
  }
  return facts;
}

}  // namespace mp4test
