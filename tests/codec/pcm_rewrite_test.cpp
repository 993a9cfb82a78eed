/*
 * Runs RewritePcmSamples in place on a copy of each case's bytes and compares the whole buffer, so
 * bytes that must stay are checked as well as those that change.
 */
#include <gtest/gtest.h>

#include "codec/pcm_rewrite.h"
#include "tests/support/box_builder.h"

namespace mp4test {
namespace {

TEST(PcmRewrite, EachWholeSampleIsRewrittenAndAPartSampleStays) {
  struct Case {
    const char* name;
    PcmRewrite rewrite;
    Bytes before;
    Bytes after;
  };
  const Case cases[] = {
      {"none", PcmRewrite::kNone, {1, 2, 3}, {1, 2, 3}},
      // 1.0f big-endian, then 3 bytes of a part sample.
      {"32-bit floats", PcmRewrite::kSwap32, {0x3F, 0x80, 0, 0, 1, 2, 3}, {0, 0, 0x80, 0x3F, 1, 2, 3}},
      {"64-bit floats", PcmRewrite::kSwap64, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9, 17}},
      // -128, -1, 0, 127 as signed bytes become 0, 127, 128, 255.
      {"signed bytes", PcmRewrite::kSignedBytes, {0x80, 0xFF, 0x00, 0x7F}, {0x00, 0x7F, 0x80, 0xFF}},
      {"empty frame", PcmRewrite::kSwap32, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.before;
    // The length counts bytes, not samples: 7 bytes at 4 a sample give one swap, and the last 3
    // keep their order.
    RewritePcmSamples(c.rewrite, data.data(), static_cast<uint32_t>(data.size()));
    EXPECT_EQ(data, c.after);
  }
}

}  // namespace
}  // namespace mp4test
