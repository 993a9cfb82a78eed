/*
 * Deflates bytes with zlib and wraps them as a compressed movie header, flawed on request.
 */
#include "fuzz/compressed_movie_input.h"

#include <zlib.h>

namespace ostrel_fuzz {

using namespace mp4test;

Bytes CompressedMovieBox(const uint8_t* inflated, size_t size, CmvdFlaw flaw) {
  uLongf length = compressBound(size);
  Bytes deflated(length);
  if (compress2(deflated.data(), &length, inflated, size, Z_BEST_SPEED) != Z_OK) return {};
  // compress2 has lowered length from the bound to the bytes written, so the cut halves the real
  // stream.
  deflated.resize(flaw == CmvdFlaw::StreamCut ? length / 2 : length);
  uint32_t declared = static_cast<uint32_t>(size);
  // An empty header keeps 0, as 0 - 1 would wrap to 4294967295.
  if (flaw == CmvdFlaw::SizeShort && declared > 0) declared -= 1;
  if (flaw == CmvdFlaw::SizeLong) declared += 4096;
  return Box("moov", {Box("cmov", {Box("dcom", Type("zlib")), Box("cmvd", {U32(declared), deflated})})});
}

}  // namespace ostrel_fuzz
