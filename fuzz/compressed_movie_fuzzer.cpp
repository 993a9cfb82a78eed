// The compressed movie header path: the fuzzer's bytes after the first are
// the inflated header, deflated and wrapped in "cmov"; the first byte picks
// how truthfully the wrapper describes the stream.
#include <cstddef>
#include <cstdint>

#include "fuzz/compressed_movie_input.h"
#include "fuzz/host_driver.h"
#include "tests/support/movie_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto flaw = static_cast<ostrel_fuzz::CmvdFlaw>(data[0] % ostrel_fuzz::kCmvdFlawCount);
  const mp4test::Bytes file =
      mp4test::Cat({mp4test::FileTypeBox(), ostrel_fuzz::CompressedMovieBox(data + 1, size - 1, flaw)});
  ostrel_fuzz::DriveParser(file.data(), file.size());
  return 0;
}
