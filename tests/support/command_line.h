// Windows command lines for the programs the tests start.
#pragma once

#include <string>

namespace mp4test {

// One argument of a command line, quoted so that the program's
// CommandLineToArgvW (or Wine, for a Linux program) gives it back unchanged.
std::wstring QuotedArgument(const std::string& argument);

}  // namespace mp4test
