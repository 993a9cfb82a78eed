// The host's UTF-8 / UTF-16 conversions.
#include "textconv/textconv.h"

#include <limits>

#include "platform/utf_codec.h"

namespace {

// A result too large for the 32-bit count is reported as the largest count;
// the capacity still bounds every write.
template <typename In, typename Out, typename Decode, typename Encode>
uint32_t Convert(const In* source, uint32_t sourceLength, Out* destination, uint32_t destinationCapacity,
                 Decode decode, Encode encode) {
  if (!source) return 0;
  if (!destination) destinationCapacity = 0;
  const size_t count = utf::Transcode(source, sourceLength, destination, destinationCapacity, decode, encode);
  return count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(count);
}

}  // namespace

TEXTCONV_API uint32_t Utf8ToUtf16(const uint8_t* source, uint32_t sourceLength, char16_t* destination,
                                  uint32_t destinationCapacity) {
  return Convert(source, sourceLength, destination, destinationCapacity, utf::DecodeUtf8, utf::EncodeUtf16);
}

TEXTCONV_API uint32_t Utf16ToUtf8(const char16_t* source, uint32_t sourceLength, uint8_t* destination,
                                  uint32_t destinationCapacity) {
  return Convert(source, sourceLength, destination, destinationCapacity, utf::DecodeUtf16, utf::EncodeUtf8);
}
