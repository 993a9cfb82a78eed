#include "box/chapters.h"

#include <vector>

#include "box/box_reader.h"
#include "box/movie_title.h"
#include "platform/win32.h"
#include "platform/wide_text.h"
#include "textconv/textconv.h"

namespace {

// The code page a stored title is read in. Muxers write UTF-8 titles, and
// reading those through a single-byte ANSI code page garbles every non-ASCII
// character, so well-formed UTF-8 is taken as UTF-8; anything else is from a
// file written in the system's ANSI code page.
UINT TitleCodePage(const char* title, int length) {
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title, length, nullptr, 0) > 0 ? CP_UTF8 : CP_ACP;
}

}  // namespace

SharedBytesRef ChapterTitleFromUtf16(const char16_t* title, uint32_t length) {
  const uint32_t utf8Length = Utf16ToUtf8(title, length, nullptr, 0);
  SharedBytesRef utf8 = SharedBytesRef::Adopt(SharedBytesCreate(utf8Length));
  if (utf8.Get()) Utf16ToUtf8(title, length, utf8.MutableData(), utf8Length);
  return utf8;
}

SharedBytesRef ChapterTitle(const char* title, int length) {
  if (length == 0) return SharedBytesRef::Adopt(SharedBytesCreate(0));
  const UINT codePage = TitleCodePage(title, length);
  const int wideLength = MultiByteToWideChar(codePage, 0, title, length, nullptr, 0);
  std::vector<WCHAR> wide(static_cast<size_t>(wideLength > 0 ? wideLength : 0));
  const int converted = MultiByteToWideChar(codePage, 0, title, length, wide.data(), wideLength);
  return ChapterTitleFromUtf16(AsUtf16(wide.data()), converted > 0 ? static_cast<uint32_t>(converted) : 0);
}

void ReportChaptersCut(OpenContext& parser) {
  if (!parser.chaptersCut) parser.ReportError("too many chapters; only the first 10000 are kept.");
  parser.chaptersCut = true;
}

namespace {

// "chpl": a count, then that many {start, counted title} entries, read by
// count rather than bounded by the box.
bool ParseChapterList(OpenContext& parser) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  cursor.Skip(4);
  const int32_t count = cursor.ReadU8();
  if (count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (parser.movie.chapters.Count() >= kMaxChapters) {
      ReportChaptersCut(parser);
      return true;
    }
    ChapterRecord chapter;
    if (!cursor.ReadBE64(chapter.start)) return false;
    const int32_t length = cursor.ReadU8();
    if (length < 0) return false;
    char title[255];
    if (!cursor.ReadBytes(title, length)) return false;
    chapter.title = ChapterTitle(title, length);
    if (!chapter.title.Get() || !parser.movie.chapters.Append(std::move(chapter))) return false;
  }
  return true;
}

}  // namespace

bool ParseUserData(OpenContext& parser, const BoxSpan& payload) {
  BoxWalk walk(parser.cursor, payload);
  BoxHeader child;
  while (walk.Next(child)) {
    if (child.type == FourCC("chpl") && !ParseChapterList(parser)) return false;
    if (parser.extensions) ReadTitleItem(parser, child.type, walk.Child());
  }
  return true;
}
