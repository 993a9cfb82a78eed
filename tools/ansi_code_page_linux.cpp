/*
 * Sets the platform layer's code page, and turns a refusal into a printed error and false.
 */
#include <string>

#include "platform/win32.h"
#include "tools/ansi_code_page.h"
#include "tools/diagnostics.h"

bool ApplyAnsiCodePage(unsigned codePage) {
  if (PlatformSetSystemCodePage(codePage)) return true;
  PrintError("unsupported ANSI code page " + std::to_string(codePage) + " (1252 or 65001)");
  return false;
}
