// Text encodings: sample text to UTF-16, and narrow text in the thread's ANSI
// code page.
#pragma once

#include <cstdint>
#include <string>

#include "box/shared_bytes.h"

// Byte-order marks select UTF-16 (big or little endian); otherwise UTF-8.
std::u16string DecodeSampleText(SharedBytesRef bytes);

// NarrowText is std::string in the thread's ANSI code page (CP_THREAD_ACP).
std::string NarrowFromWide(const std::u16string& wide);
std::u16string WideFromNarrow(const std::string& narrow);

// Mac OS Roman, the encoding of QuickTime text written on a Mac, to UTF-16.
std::u16string MacRomanText(const uint8_t* bytes, uint32_t byteCount);

// True when the bytes are well-formed UTF-8 (an empty text is).
bool IsWellFormedUtf8(const uint8_t* bytes, uint32_t byteCount);
