#include "tools/ass_writer.h"

#include <cstdio>

#include "tools/ass_v4plus.h"

namespace {

// h:mm:ss.cc, rounded to the nearest hundredth of a second.
std::string AssTime(int64_t ns) {
  const uint64_t centiseconds = (static_cast<uint64_t>(ns < 0 ? 0 : ns) + 5000000) / 10000000;
  char text[40];
  std::snprintf(text, sizeof text, "%llu:%02u:%02u.%02u", static_cast<unsigned long long>(centiseconds / 360000),
                static_cast<unsigned>(centiseconds / 6000 % 60), static_cast<unsigned>(centiseconds / 100 % 60),
                static_cast<unsigned>(centiseconds % 100));
  return text;
}

// An event line keeps its text's line feeds; in a script a line break inside
// a Dialogue line is written \N.
void AppendText(std::string_view text, std::string* out) {
  for (char c : text) {
    if (c == '\n') out->append("\\N");
    else if (c != '\r') out->push_back(c);
  }
}

// The event line's fields: read order, layer, style, name, the left, right,
// top and bottom margins, effect, and the text.
constexpr size_t kEventFields = 10;

// The numpad alignment of the text's first "\an" tag; 2 (bottom centre, the
// style's) when it has none.
int TextAlignment(std::string_view text) {
  const size_t tag = text.find("\\an");
  if (tag == std::string_view::npos || tag + 3 >= text.size()) return 2;
  const char digit = text[tag + 3];
  return digit >= '1' && digit <= '9' ? digit - '0' : 2;
}

}  // namespace

std::string BuildAssScript(std::string_view header, const std::vector<TimedPayload>& events, size_t* skipped) {
  std::string script = V4PlusHeader(header);
  script +=
      "\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  *skipped = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const std::vector<std::string_view> fields = SplitFields(events[i].bytes, kEventFields);
    if (fields.size() != kEventFields) {
      ++*skipped;
      continue;
    }
    const std::string_view text = fields[9];
    script += "Dialogue: ";
    script.append(fields[1]);
    script += "," + AssTime(events[i].startNs) + "," + AssTime(EventEnd(events, i)) + ",";
    for (size_t field = 2; field <= 5; ++field) script.append(fields[field]).push_back(',');
    script.append(VerticalMargin(TextAlignment(text), fields[6], fields[7])).push_back(',');
    script.append(fields[8]).push_back(',');
    AppendText(text, &script);
    script.push_back('\n');
  }
  return script;
}
