// The class identifier of the parser object: the one value that the class
// registration, the host signature values and DllGetClassObject share.
#pragma once

#include "platform/win_types.h"

// {4C0142CF-9FA7-4903-B4C0-A5DE888B5DF9}
inline constexpr CLSID CLSID_Mp4Parser = {0x4C0142CF, 0x9FA7, 0x4903, {0xB4, 0xC0, 0xA5, 0xDE, 0x88, 0x8B, 0x5D, 0xF9}};
// The same identifier in registry form (braces, upper-case hexadecimal), as a
// literal so that the registry script can be put together at compile time.
#define OSTREL_MP4_CLSID_TEXT "{4C0142CF-9FA7-4903-B4C0-A5DE888B5DF9}"
