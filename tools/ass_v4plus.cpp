/*
 * Rewrites a v4.00++ script header as v4.00+, line by line. V4PlusHeader tracks whether it is
 * inside the [V4++ Styles] section and hands its Style lines to V4PlusStyle, which splits them
 * with SplitFields and picks one margin through VerticalMargin. The views passed between these
 * functions point into the caller's header; only the results are new strings.
 */
#include "tools/ass_v4plus.h"

namespace {

constexpr std::string_view kStylesFormat =
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding";

// A v4.00++ style's fields: those of v4.00+ with MarginT and MarginB in place
// of MarginV, and RelativeTo at the end.
constexpr size_t kV4PlusPlusStyleFields = 25;
// Zero-based positions: the fields before MarginT (21) sit at the same places in both layouts,
// which is why V4PlusStyle copies them unchanged.
constexpr size_t kAlignmentField = 18;
constexpr size_t kMarginTField = 21;
constexpr size_t kMarginBField = 22;
constexpr size_t kEncodingField = 23;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// "Style: " and the v4.00+ fields; a line of another shape is left as it is.
std::string V4PlusStyle(std::string_view line) {
  const std::string_view prefix = "Style:";
  const std::vector<std::string_view> fields = SplitFields(Trimmed(line.substr(prefix.size())), kV4PlusPlusStyleFields);
  if (fields.size() != kV4PlusPlusStyleFields) return std::string(line);
  const std::string_view alignment = Trimmed(fields[kAlignmentField]);
  // Anything but one digit from 1 to 9 counts as 2, bottom centre, which selects the bottom
  // margin.
  const int number = alignment.size() == 1 && alignment[0] >= '1' && alignment[0] <= '9' ? alignment[0] - '0' : 2;
  std::string style = "Style: ";
  for (size_t i = 0; i < kMarginTField; ++i) style.append(fields[i]).push_back(',');
  style.append(VerticalMargin(number, fields[kMarginTField], fields[kMarginBField])).push_back(',');
  // Field 24, RelativeTo, is left out, giving 21 + 1 + 1 = 23 fields as in kStylesFormat.
  style.append(fields[kEncodingField]);
  return style;
}

}  // namespace

std::vector<std::string_view> SplitFields(std::string_view line, size_t count) {
  std::vector<std::string_view> fields;
  // Stops one short of count so that the last field keeps its commas: "a,b,c,d" with count 3 gives
  // "a", "b" and "c,d".
  while (fields.size() + 1 < count) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) break;
    fields.push_back(line.substr(0, comma));
    line.remove_prefix(comma + 1);
  }
  fields.push_back(line);
  return fields;
}

std::string_view VerticalMargin(int alignment, std::string_view top, std::string_view bottom) {
  return alignment >= 7 ? top : bottom;
}

std::string V4PlusHeader(std::string_view header) {
  std::string out;
  bool inStyles = false;
  while (!header.empty()) {
    const size_t end = header.find('\n');
    const std::string_view line = header.substr(0, end);
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
    const std::string_view trimmed = Trimmed(line);
    // Any section heading updates the state, so Format and Style lines of other sections are
    // copied.
    if (StartsWith(trimmed, "[")) inStyles = trimmed == "[V4++ Styles]";
    if (inStyles && trimmed == "[V4++ Styles]") {
      out.append("[V4+ Styles]\n").append(kStylesFormat).push_back('\n');
    } else if (StartsWith(trimmed, "ScriptType:")) {
      out.append("ScriptType: v4.00+\n");
    } else if (inStyles && StartsWith(trimmed, "Format:")) {
      continue;  // replaced by the v4.00+ one
    } else if (inStyles && StartsWith(trimmed, "Style:")) {
      out.append(V4PlusStyle(trimmed)).push_back('\n');
    } else {
      // The untrimmed line is written, so indentation and a carriage return survive.
      out.append(line).push_back('\n');
    }
  }
  return out;
}
