// The host's own one-line messages on standard error.
#pragma once

#include <string>

// Prints "ostrel-mp4: " and the text.
void PrintError(const std::string& text);
