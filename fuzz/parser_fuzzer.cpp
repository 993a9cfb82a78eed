// The plug-in as a host drives it, over whatever bytes the fuzzer makes.
#include <cstddef>
#include <cstdint>

#include "fuzz/host_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ostrel_fuzz::DriveParser(data, size);
  return 0;
}
