#include "tests/support/command_line.h"

#include "hostkit/system_text.h"

namespace mp4test {

std::wstring QuotedArgument(const std::string& argument) {
  const std::wstring text = hostkit::WideFromUtf8(argument);
  if (!text.empty() && text.find_first_of(L" \t\n\"") == std::wstring::npos) return text;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t unit : text) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(unit == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += unit;
  }
  quoted.append(2 * backslashes, L'\\');  // before the closing quote
  return quoted + L"\"";
}

}  // namespace mp4test
