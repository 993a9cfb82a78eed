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

// The first child of `type` in a container of `payloadSize` bytes at the
// cursor, which is left at that child's payload. A child that claims to end
// past its container is not followed: the walk of the container around it
// then goes on without stepping back over bytes already read.
bool FindChild(ByteCursor& cursor, uint64_t payloadSize, uint32_t type, BoxHeader& found) {
  BoxWalk walk(cursor, payloadSize);
  while (walk.Next(found)) {
    if (walk.ChildEnd() > walk.End()) return false;
    if (found.type == type) return true;
  }
  return false;
}

// "\xA9nam" of an item list holds "data": a type word, a locale word, the text.
void ReadItemListName(OpenContext& parser, uint64_t itemSize) {
  ByteCursor& cursor = parser.cursor;
  BoxHeader data;
  uint32_t type = 0;
  if (!FindChild(cursor, itemSize, FourCC("data"), data) || data.payloadSize < 8) return;
  if (!cursor.ReadBE32(type) || type != kUtf8Data) return;
  cursor.Skip(4);
  KeepTitle(parser, data.payloadSize - 8);
}

// "meta" is a full box in ISO files and a plain container in QuickTime ones:
// a first word of 0 is the version and flags, anything else a child's size.
void ReadMetadata(OpenContext& parser, uint64_t payloadSize) {
  ByteCursor& cursor = parser.cursor;
  const uint64_t start = cursor.Position();
  uint32_t first = 0;
  if (payloadSize < 4 || !cursor.ReadBE32(first)) return;
  const uint64_t headerSize = first == 0 ? 4 : 0;
  cursor.Seek(start + headerSize);
  BoxHeader list;
  BoxHeader item;
  if (!FindChild(cursor, payloadSize - headerSize, FourCC("ilst"), list)) return;
  if (!FindChild(cursor, list.payloadSize, kNameItem, item)) return;
  ReadItemListName(parser, item.payloadSize);
}

// QuickTime text items: a 16-bit length, a 16-bit language, the text; the first is taken.
void ReadQuickTimeName(OpenContext& parser, uint64_t payloadSize) {
  uint32_t length = 0;
  uint32_t language = 0;
  if (payloadSize < 4 || !parser.cursor.ReadBE16(length) || !parser.cursor.ReadBE16(language)) return;
  if (length <= payloadSize - 4) KeepTitle(parser, length);
}

}  // namespace

void ReadTitleItem(OpenContext& parser, const BoxHeader& child) {
  if (!parser.movie.title.Empty()) return;
  if (child.type == FourCC("meta")) ReadMetadata(parser, child.payloadSize);
  if (child.type == kNameItem) ReadQuickTimeName(parser, child.payloadSize);
}
