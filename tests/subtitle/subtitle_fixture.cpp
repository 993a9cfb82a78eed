/*
 * Puts an Open context over bytes in memory and assembles the byte layouts of timed-text entries,
 * samples and their records. The builders nest: a colour goes into a style record, and that record
 * into a sample entry beside the font table.
 */
#include "tests/subtitle/subtitle_fixture.h"

namespace mp4test {

// The parser gets raw pointers to the source and the sink. Both are declared before the context in
// the class, so they are destroyed after it.
ParserOverBytes::ParserOverBytes(Bytes file)
    : source_(RecordingByteSource::Create(std::move(file))), sink_(hostkit::ErrorSink::Create()) {
  parser.cursor.AttachSource(source_.Get());
  parser.errorSink = sink_.Get();
}

std::string AsString(const SharedBytesRef& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
}

SharedBytesRef BytesRef(const Bytes& bytes) {
  return SharedBytesRef::Adopt(SharedBytesCreateCopy(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// Red is the lowest byte: 0x44332211 is written as 11 22 33 44.
Bytes RgbaBytes(uint32_t rgba) {
  return Cat({U8(rgba & 0xFF), U8((rgba >> 8) & 0xFF), U8((rgba >> 16) & 0xFF), U8(rgba >> 24)});
}

Bytes StyleRecordBytes(uint16_t start, uint16_t end, uint16_t fontId, uint8_t face, uint8_t size, uint32_t rgba) {
  return Cat({U16(start), U16(end), U16(fontId), U8(face), U8(size), RgbaBytes(rgba)});
}

Bytes FontRecordBytes(uint16_t fontId, const Bytes& name) {
  return Cat({U16(fontId), U8(static_cast<uint8_t>(name.size())), name});
}

// The style bytes go in as they are, so a test can supply a record of any length.
Bytes Tx3gEntry(const Tx3gFields& fields, const Bytes& fontTable) {
  return Box("tx3g", {Zeros(6), U16(fields.dataReferenceIndex), U32(fields.displayFlags),
                      U8(static_cast<uint8_t>(fields.horizontal)), U8(static_cast<uint8_t>(fields.vertical)),
                      RgbaBytes(fields.background), I16(fields.top), I16(fields.left), I16(fields.bottom),
                      I16(fields.right), fields.style, Box("ftab", fontTable)});
}

// The length counts the text bytes alone, not the boxes after them.
Bytes Tx3gSample(const Bytes& text, const Bytes& boxes) {
  return Cat({U16(static_cast<uint16_t>(text.size())), text, boxes});
}

TimedTextDescription PlainDescription() {
  TimedTextDescription description;
  description.horizontalJustification = 1;
  description.verticalJustification = -1;
  description.defaultStyle.fontId = 1;
  description.defaultStyle.fontSize = 18;
  description.defaultStyle.textColor = 0xFFFFFFFF;
  return description;
}

}  // namespace mp4test
