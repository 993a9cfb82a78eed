/*
 * Compares the requested code page with the system's own and at most warns; the result is always
 * true.
 */
#include <windows.h>

#include <string>

#include "tools/ansi_code_page.h"
#include "tools/diagnostics.h"

bool ApplyAnsiCodePage(unsigned codePage) {
  const UINT system = GetACP();
  if (codePage != system)
    PrintError("warning: the ANSI code page is the system's own here: " + std::to_string(system) + ", not " +
                 std::to_string(codePage));
  return true;
}
