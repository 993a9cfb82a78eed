#include "box/reference_movie.h"

#include "box/box_reader.h"

namespace {

// References this long are not redirects a host could follow; they are skipped.
constexpr uint32_t kMaxReferenceSize = 8192;

bool ParseDataReference(OpenContext& parser) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  char type[4];
  uint32_t size = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBytes(type, 4) || !cursor.ReadBE32(size))
    return false;
  if (size >= kMaxReferenceSize) return true;
  RedirectEntry entry;
  entry.type.assign(type, 4);
  entry.ref.resize(size);
  if (!cursor.ReadBytes(entry.ref.data(), static_cast<int32_t>(size))) return false;
  return parser.movie.redirects.Append(std::move(entry));
}

bool ParseReferenceDescription(OpenContext& parser, uint64_t payloadSize) {
  BoxWalk walk(parser.cursor, payloadSize);
  BoxHeader child;
  while (walk.Next(child)) {
    if (child.type == FourCC("rdrf") && !ParseDataReference(parser)) return false;
  }
  return true;
}

}  // namespace

bool ParseReferenceMovie(OpenContext& parser, uint64_t payloadSize) {
  BoxWalk walk(parser.cursor, payloadSize);
  BoxHeader child;
  while (walk.Next(child)) {
    if (child.type == FourCC("rmda") && !ParseReferenceDescription(parser, child.payloadSize)) return false;
  }
  return true;
}
