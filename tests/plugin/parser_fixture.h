// The parser object as a host drives it: created through CreateMp4Parser and
// opened over an in-memory source with a recording allocator and an error sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/error_sink.h"
#include "plugin/mp4_parser.h"
#include "tests/plugin/playback_fixture.h"

namespace mp4test {

// A new parser object, or null when creation failed.
hostkit::ComPtr<IMediaParser> CreateParser();

class ParserTest : public ::testing::Test {
 protected:
  ParserTest();

  // A new parser object, sink and allocator, as a host has for another file.
  void StartOver();
  // Opens `file` (placed at `start` in the source) with the fixture's sink.
  HRESULT Open(const Bytes& file, uint64_t start = 0);
  HRESULT SetAvoidSeeks(bool on);
  HRESULT SetExtensions(bool on);
  // VT_UI8 properties; UINT64_MAX when the read fails.
  uint64_t ReadUInt64(const WCHAR* name);
  HRESULT ReadProperty(const WCHAR* name, VARIANT& value);
  std::vector<std::string> Messages() const { return sink->Messages(); }
  std::vector<DeliveredFrame> ReadAll(HRESULT* end = nullptr);
  const Movie& OpenedMovie() const { return static_cast<Mp4Parser*>(parser.Get())->MovieForTesting(); }

  hostkit::ComPtr<IMediaParser> parser;
  hostkit::ComPtr<IPropertyBag> bag;
  hostkit::ComPtr<RecordingByteSource> source;
  hostkit::ComPtr<hostkit::ErrorSink> sink = hostkit::ErrorSink::Create();
  hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
};

}  // namespace mp4test
