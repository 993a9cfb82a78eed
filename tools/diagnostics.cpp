/*
 * Prints host messages through %s, so percent signs stay literal.
 */
#include "tools/diagnostics.h"

#include <cstdio>

void PrintError(const std::string& text) { std::fprintf(stderr, "ostrel-mp4: %s\n", text.c_str()); }
