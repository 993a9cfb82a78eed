// A movie header stored the QuickTime way: deflated inside "cmov", with the
// compression method in "dcom" and the declared inflated size in "cmvd".
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/box_builder.h"

namespace ostrel_fuzz {

// How the wrapper describes the stream: truthfully, or lying the way broken
// files do, so that the failures of inflation are reached as well.
enum class CmvdFlaw : uint8_t { None, SizeShort, SizeLong, StreamCut };
constexpr uint8_t kCmvdFlawCount = 4;

// A "moov" holding only "cmov" with "dcom" ("zlib") and "cmvd" around the
// deflated `inflated` bytes (the boxes a movie header holds).
mp4test::Bytes CompressedMovieBox(const uint8_t* inflated, size_t size, CmvdFlaw flaw);

}  // namespace ostrel_fuzz
