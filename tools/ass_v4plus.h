// The plug-in's script header and event lines carry separate top and bottom
// margins (the "v4.00++" layout); players read "v4.00+", which has one
// vertical margin counted from the edge the text is aligned to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The first `count` comma-separated fields and, last, the rest of the line;
// fewer fields when the line has fewer commas.
std::vector<std::string_view> SplitFields(std::string_view line, size_t count);

// The margin a v4.00+ player measures from: the top one for top-aligned text
// (numpad alignment 7 to 9), the bottom one otherwise (a player ignores it
// for middle alignment).
std::string_view VerticalMargin(int alignment, std::string_view top, std::string_view bottom);

// The header as a v4.00+ script header: the script type, a [V4+ Styles]
// section with its Format line, and each style's two vertical margins made
// one. Other lines are copied.
std::string V4PlusHeader(std::string_view header);
