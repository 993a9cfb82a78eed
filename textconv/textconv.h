// The host's text-conversion library. Two-call contract: a first call with no
// destination (null and capacity 0) returns the size of the result; a second
// call with storage of that size fills it. No terminator is written.
// Ill-formed input (bad UTF-8, unpaired surrogates) becomes U+FFFD.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define TEXTCONV_API extern "C"  // a DLL without dllexport marks exports every function
#else
#define TEXTCONV_API extern "C" __attribute__((visibility("default")))
#endif

TEXTCONV_API uint32_t Utf8ToUtf16(const uint8_t* source, uint32_t sourceLength, char16_t* destination,
                                  uint32_t destinationCapacity);
TEXTCONV_API uint32_t Utf16ToUtf8(const char16_t* source, uint32_t sourceLength, uint8_t* destination,
                                  uint32_t destinationCapacity);
