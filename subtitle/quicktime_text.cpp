#include "subtitle/quicktime_text.h"

#include <cstring>
#include <string>
#include <utility>

#include "box/fourcc.h"
#include "subtitle/shared_text.h"
#include "subtitle/text_encoding.h"
#include "textconv/textconv.h"

namespace {

// The tx3g fields before the font table: display flags, two justifications,
// background colour, text box and default style record.
constexpr uint64_t kTx3gFields = 30;
constexpr uint64_t kFontTableHeader = 8;
constexpr uint64_t kSmallestFontTable = kFontTableHeader + 2;  // with its entry count
// The QuickTime fields before the font name: display flags, justification,
// background colour (3 x 16 bits), text box, 8 reserved bytes, font number,
// font face, a reserved byte, a reserved 16-bit value, text colour (3 x 16).
constexpr uint64_t kQuickTimeFields = 43;

// `bodyBytes`: the bytes of the entry from `body` on.
bool IsTx3gLayout(ByteCursor& cursor, uint64_t body, uint64_t bodyBytes) {
  if (bodyBytes < kTx3gFields + kSmallestFontTable) return false;
  cursor.Seek(body + kTx3gFields);
  uint32_t size = 0;
  uint32_t type = 0;
  if (!cursor.ReadBE32(size) || !cursor.ReadBE32(type)) return false;
  return type == FourCC("ftab") && size >= kSmallestFontTable && size <= bodyBytes - kTx3gFields;
}

// The fixed fields lie in the entry. The font name after them is not used,
// and QuickTime itself writes entries that end before it.
bool IsQuickTimeLayout(uint64_t bodyBytes) { return bodyBytes >= kQuickTimeFields; }

std::u16string DecodeQuickTimeText(const uint8_t* bytes, uint32_t length) {
  const bool marked = length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
  if (!marked && !IsWellFormedUtf8(bytes, length)) return MacRomanText(bytes, length);
  SharedBytesRef copy = NewSharedBytes(length);
  std::memcpy(copy.MutableData(), bytes, length);
  return DecodeSampleText(std::move(copy));
}

// QuickTime breaks lines with a carriage return; subtitle text with a line feed.
std::u16string WithLineFeeds(const std::u16string& text) {
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r') lines.push_back(text[i]);
    else if (i + 1 == text.size() || text[i + 1] != u'\n') lines.push_back(u'\n');
  }
  return lines;
}

}  // namespace

TextEntryLayout FindTextEntryLayout(ByteCursor& cursor, const BoxSpan& entry) {
  const uint64_t body = cursor.Position();
  const uint64_t bodyBytes = entry.BytesLeft(cursor);
  TextEntryLayout layout = TextEntryLayout::Neither;
  if (IsTx3gLayout(cursor, body, bodyBytes)) layout = TextEntryLayout::Tx3g;
  else if (IsQuickTimeLayout(bodyBytes)) layout = TextEntryLayout::QuickTime;
  cursor.Seek(body);
  return layout;
}

SharedBytesRef QuickTimeSampleText(const uint8_t* data, uint32_t size) {
  if (size < 2) return SharedBytesRef();
  const uint32_t length = (uint32_t{data[0]} << 8) | data[1];
  if (length == 0 || length > size - 2) return SharedBytesRef();
  const std::u16string text = WithLineFeeds(DecodeQuickTimeText(data + 2, length));
  // At most 65535 units, three bytes each: the count fits the converter's.
  const uint32_t units = static_cast<uint32_t>(text.size());
  const uint32_t bytes = units ? Utf16ToUtf8(text.data(), units, nullptr, 0) : 0;
  if (bytes == 0) return SharedBytesRef();
  SharedBytesRef utf8 = NewSharedBytes(bytes);
  Utf16ToUtf8(text.data(), units, utf8.MutableData(), bytes);
  return utf8;
}
