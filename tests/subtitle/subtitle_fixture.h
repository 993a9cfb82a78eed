// Shared pieces of the subtitle tests: an Open context reading bytes from
// memory, and builders for timed-text entries, samples and descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/com_ptr.h"
#include "hostkit/error_sink.h"
#include "tests/support/box_builder.h"
#include "tests/support/owned_context.h"
#include "tests/support/recording_byte_source.h"

namespace mp4test {

// An Open context whose cursor reads `file` through an in-memory byte source,
// with an error sink attached.
class ParserOverBytes {
 public:
  explicit ParserOverBytes(Bytes file);
  ParserOverBytes(const ParserOverBytes&) = delete;
  ParserOverBytes& operator=(const ParserOverBytes&) = delete;

  RecordingByteSource& Source() { return *source_.Get(); }
  std::vector<std::string> Messages() const { return sink_->Messages(); }

 private:
  hostkit::ComPtr<RecordingByteSource> source_;
  hostkit::ComPtr<hostkit::ErrorSink> sink_;

 public:
  OwnedContext owned;
  OpenContext& parser = owned.context;
};

std::string AsString(const SharedBytesRef& bytes);
SharedBytesRef BytesRef(const Bytes& bytes);

// The ReadRgba value of the four bytes r, g, b, a.
constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return r | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
}

// 12 bytes: start, end, font id, face flags, size, colour r g b a.
Bytes StyleRecordBytes(uint16_t start, uint16_t end, uint16_t fontId, uint8_t face, uint8_t size, uint32_t rgba);
Bytes RgbaBytes(uint32_t rgba);

// A font record of the "ftab" box: id, length byte, name bytes.
Bytes FontRecordBytes(uint16_t fontId, const Bytes& name);

struct Tx3gFields {
  uint16_t dataReferenceIndex = 1;
  uint32_t displayFlags = 0;
  int8_t horizontal = 1;
  int8_t vertical = -1;
  uint32_t background = 0;
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  Bytes style = StyleRecordBytes(0, 0, 1, 0, 18, 0xFFFFFFFF);
};
// A "tx3g" sample entry: the fields, then the "ftab" box built from `fontTable`
// (the record count and records).
Bytes Tx3gEntry(const Tx3gFields& fields, const Bytes& fontTable);

// A timed-text sample: text length, text bytes, modifier boxes.
Bytes Tx3gSample(const Bytes& text, const Bytes& boxes = {});

// A description like the ones tests start from: bottom centre (h 1, v -1),
// no fonts, opaque white at size 18, plain face, no background, no text box.
TimedTextDescription PlainDescription();

}  // namespace mp4test
