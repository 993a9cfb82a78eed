// The thread locale and the ANSI code page that follows from it.
#include <atomic>

#include "platform/win32.h"

namespace {

thread_local LCID threadLocale = LOCALE_SYSTEM_DEFAULT;
std::atomic<UINT> systemCodePage{CP_UTF8};

// Primary languages whose ANSI code page is Windows-1252.
bool UsesWesternEuropeanCodePage(LCID locale) {
  switch (locale & 0x3FF) {
    case 0x03:  // Catalan
    case 0x06:  // Danish
    case 0x07:  // German
    case 0x09:  // English
    case 0x0A:  // Spanish
    case 0x0B:  // Finnish
    case 0x0C:  // French
    case 0x0F:  // Icelandic
    case 0x10:  // Italian
    case 0x13:  // Dutch
    case 0x14:  // Norwegian
    case 0x16:  // Portuguese
    case 0x1D:  // Swedish
    case 0x2D:  // Basque
    case 0x56:  // Galician
      return true;
    default:
      return false;
  }
}

}  // namespace

PLATFORM_API UINT GetACP() { return systemCodePage.load(); }

PLATFORM_API BOOL PlatformSetSystemCodePage(UINT codePage) {
  if (codePage != CP_UTF8 && codePage != CP_WINDOWS_1252) return 0;
  systemCodePage.store(codePage);
  return 1;
}

PLATFORM_API LCID GetThreadLocale() { return threadLocale; }

PLATFORM_API BOOL SetThreadLocale(LCID locale) {
  // A locale is a 16-bit language with a 4-bit sort order above it; language 0 alone is none.
  if ((locale & 0xFFFF) == 0 || locale > 0xFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  threadLocale = locale;
  return 1;
}

PLATFORM_API UINT PlatformThreadCodePage() {
  return UsesWesternEuropeanCodePage(threadLocale) ? CP_WINDOWS_1252 : GetACP();
}
