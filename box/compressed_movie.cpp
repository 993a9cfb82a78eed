#include "box/compressed_movie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "box/box_reader.h"
#include "box/movie_box.h"

namespace {

// Deflate cannot expand beyond about 1032:1, so a declared size above this
// bound can never be filled by the compressed bytes at hand.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;
constexpr uint32_t kFirstInflateBlock = 16 * 1024;

// Inflates `input` into `output`, which may grow to `limit` bytes and whose
// length becomes the number of bytes produced. The output starts small and
// doubles while the stream asks for room, so a declared size far above what
// the stream holds costs nothing; the outcome is that of one call into a
// buffer of `limit` bytes. Reports and fails unless the stream ended.
bool Inflate(OpenContext& parser, const ByteBufferRef& input, uint32_t limit, ByteBufferRef& output) {
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  if (inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
    parser.ReportError("zlib inflateInit failed.");
    return false;
  }
  stream.next_in = input.Data();
  stream.avail_in = input.Length();
  int result = Z_BUF_ERROR;
  uint32_t room = std::min(limit, kFirstInflateBlock);
  while (output.Reserve(room)) {
    stream.next_out = output.Data() + stream.total_out;
    stream.avail_out = room - static_cast<uint32_t>(stream.total_out);
    result = inflate(&stream, Z_FINISH);
    // Only a stream that ran out of room may go on, while there is room to give.
    if (result != Z_BUF_ERROR || stream.avail_out != 0 || room == limit) break;
    room = static_cast<uint32_t>(std::min<uint64_t>(limit, 2ull * room));
  }
  const uLong produced = stream.total_out;
  inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    parser.ReportError("Failed to uncompress header data.");
    return false;
  }
  output.SetLength(static_cast<uint32_t>(produced));
  return true;
}

// Parses every "moov" among the inflated boxes; true when the last one parsed.
bool ParseInflatedMovies(OpenContext& parser, const ByteBufferRef& inflated) {
  ByteCursor& cursor = parser.cursor;
  cursor.AttachBuffer(inflated);
  bool parsed = false;
  ReadChildrenOfType(cursor, BoxSpan{0, inflated.Length()}, FourCC("moov"), [&](const BoxSpan& movie) {
    parsed = ParseMovie(parser, movie);
    return true;
  });
  return parsed;
}

bool ParseCompressedMovieData(OpenContext& parser, uint64_t payloadSize, uint32_t method) {
  ByteCursor& cursor = parser.cursor;
  IByteSource* source = cursor.Source();
  // Compressed headers nest only in the source; one inside inflated bytes
  // could not be returned from, so it fails the enclosing compressed movie.
  if (!source) return false;
  // The compressed length follows the declared size; a box too small for
  // the size, or too large for one read, is refused.
  uint32_t declaredSize = 0;
  if (payloadSize < 4 || payloadSize - 4 > INT32_MAX || !cursor.ReadBE32(declaredSize)) return false;
  const uint64_t compressedLength = payloadSize - 4;

  ByteBufferRef compressed;
  if (!ReadGrowingBytes(cursor, static_cast<uint32_t>(compressedLength), compressed)) return false;
  if (method != FourCC("zlib")) {
    parser.ReportError("Unsupported header compression method.");
    return false;
  }
  const uint64_t outputSize = std::min<uint64_t>(declaredSize, compressedLength * kMaxInflateRatio + kInflateSlack);
  ByteBufferRef inflated;
  if (!Inflate(parser, compressed, static_cast<uint32_t>(outputSize), inflated)) return false;
  compressed.Reset();

  const uint64_t resumeAt = cursor.Position();
  const bool parsed = ParseInflatedMovies(parser, inflated);
  if (!cursor.AttachSource(source)) return false;
  cursor.Seek(resumeAt);
  if (!parsed) {
    parser.ReportError("Compressed moov parsing failed.");
    return false;
  }
  return true;
}

}  // namespace

bool ParseCompressedMovie(OpenContext& parser, const BoxSpan& payload) {
  uint32_t method = 0;
  BoxWalk walk(parser.cursor, payload);
  BoxHeader child;
  while (walk.Next(child)) {
    if (child.type == FourCC("dcom")) {
      if (!parser.cursor.ReadBE32(method)) return false;
    } else if (child.type == FourCC("cmvd")) {
      if (!ParseCompressedMovieData(parser, child.payloadSize, method)) return false;
    }
  }
  return true;
}
