/*
 * Collects the redirects of a reference movie by descending from "rmra" through "rmda" to "rdrf",
 * where each accepted reference is appended to the movie's list. All levels read through the one
 * cursor of the parser.
 */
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
  // Tested before the resize, so a huge claimed size allocates nothing and the int32_t cast below
  // stays in range. The longest reference read is 8191 bytes; a longer one returns true, as it is
  // no failure.
  if (size >= kMaxReferenceSize) return true;
  RedirectEntry entry;
  // The four type bytes carry no terminator, so the length is passed explicitly.
  entry.type.assign(type, 4);
  entry.ref.resize(size);
  if (!cursor.ReadBytes(entry.ref.data(), static_cast<int32_t>(size))) return false;
  return parser.movie.redirects.Append(std::move(entry));
}

bool ParseReferenceDescription(OpenContext& parser, const BoxSpan& payload) {
  return ReadChildrenOfType(parser.cursor, payload, FourCC("rdrf"),
                            [&](const BoxSpan&) { return ParseDataReference(parser); });
}

}  // namespace

bool ParseReferenceMovie(OpenContext& parser, const BoxSpan& payload) {
  return ReadChildrenOfType(parser.cursor, payload, FourCC("rmda"),
                            [&](const BoxSpan& description) { return ParseReferenceDescription(parser, description); });
}
