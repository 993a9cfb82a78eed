#include "box/movie_title.h"

#include <vector>

#include "platform/win32.h"

namespace {

constexpr uint32_t kNameItem = 0xA96E616D;  // "\xA9nam"
constexpr uint32_t kUtf8Data = 1;           // the "data" type of UTF-8 text
// Longer titles are not believed: no storage is sized from a larger claim.
constexpr uint64_t kLongestTitle = 4096;

bool IsUtf8(const std::vector<char>& text) {
  const int length = static_cast<int>(text.size());
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0) > 0;
}

// Keeps `length` bytes at the cursor as the title when they are UTF-8.
void KeepTitle(OpenContext& parser, uint64_t length) {
  if (length == 0 || length > kLongestTitle) return;
  std::vector<char> text(length);
  if (!parser.cursor.ReadBytes(text.data(), static_cast<int32_t>(length)) || !IsUtf8(text)) return;
  SharedBytes* title = SharedBytesCreateCopy(text.data(), static_cast<uint32_t>(length));
  if (title) parser.movie.title = SharedBytesRef::Adopt(title);
}

// The first child of `type` in the container `span`, with the cursor left at
// its payload. A child that claims to end past its container is not
// followed: the walk of the container around it then goes on without
// stepping back over bytes already read.
bool FindChild(ByteCursor& cursor, const BoxSpan& span, uint32_t type, BoxSpan& found) {
  BoxWalk walk(cursor, span);
  BoxHeader child;
  while (walk.Next(child)) {
    // Checked before the walk would seek to the child's end.
    if (walk.Child().end > span.end) return false;
    if (child.type != type) continue;
    found = walk.Child();
    return true;
  }
  return false;
}

// "\xA9nam" of an item list holds "data": a type word, a locale word, the text.
void ReadItemListName(OpenContext& parser, const BoxSpan& item) {
  ByteCursor& cursor = parser.cursor;
  BoxSpan data;
  uint32_t type = 0;
  if (!FindChild(cursor, item, FourCC("data"), data) || data.Size() < 8) return;
  if (!cursor.ReadBE32(type) || type != kUtf8Data) return;
  cursor.Skip(4);
  KeepTitle(parser, data.Size() - 8);
}

// "meta" is a full box in ISO files and a plain container in QuickTime ones:
// a first word of 0 is the version and flags, anything else a child's size.
void ReadMetadata(OpenContext& parser, const BoxSpan& payload) {
  ByteCursor& cursor = parser.cursor;
  uint32_t first = 0;
  if (payload.Size() < 4 || !cursor.ReadBE32(first)) return;
  const uint64_t headerSize = first == 0 ? 4 : 0;
  BoxSpan list;
  BoxSpan item;
  if (!FindChild(cursor, BoxSpan{payload.start + headerSize, payload.end}, FourCC("ilst"), list)) return;
  if (!FindChild(cursor, list, kNameItem, item)) return;
  ReadItemListName(parser, item);
}

// QuickTime text items: a 16-bit length, a 16-bit language, the text; the first is taken.
void ReadQuickTimeName(OpenContext& parser, const BoxSpan& payload) {
  uint32_t length = 0;
  uint32_t language = 0;
  if (payload.Size() < 4 || !parser.cursor.ReadBE16(length) || !parser.cursor.ReadBE16(language)) return;
  if (length <= payload.Size() - 4) KeepTitle(parser, length);
}

}  // namespace

void ReadTitleItem(OpenContext& parser, uint32_t type, const BoxSpan& payload) {
  if (!parser.movie.title.Empty()) return;
  if (type == FourCC("meta")) ReadMetadata(parser, payload);
  if (type == kNameItem) ReadQuickTimeName(parser, payload);
}
