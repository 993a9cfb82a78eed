/*
 * Turns PCM frame bytes in place into the byte order or sign asked for.
 */
#include "codec/pcm_rewrite.h"

#include <algorithm>

namespace {

void ReverseEachSample(uint8_t* data, uint32_t size, uint32_t width) {
  // With size 10 and width 4, i stops at 8 because 2 bytes are left; i never passes size, so the
  // subtraction cannot wrap.
  for (uint32_t i = 0; size - i >= width; i += width) std::reverse(data + i, data + i + width);
}

}  // namespace

void RewritePcmSamples(PcmRewrite rewrite, uint8_t* data, uint32_t size) {
  switch (rewrite) {
    case PcmRewrite::kNone:
      return;
    case PcmRewrite::kSwap32:
      ReverseEachSample(data, size, 4);
      return;
    case PcmRewrite::kSwap64:
      ReverseEachSample(data, size, 8);
      return;
    case PcmRewrite::kSignedBytes:
      // -128..127 as 0..255: flipping the sign bit adds 128.
      for (uint32_t i = 0; i < size; ++i) data[i] ^= 0x80;
      return;
  }
}
