// ostrel-mp4 info: what the parser tells a host about one file.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/diagnostics.h"
#include "tools/json_writer.h"
#include "tools/media_info.h"
#include "tools/parser_session.h"
#include "tools/text_util.h"

namespace {

// What Gather collects for both output forms. An empty optional means the property gave no value,
// which the outputs keep apart from a value of 0.
struct InfoReport {
  uint64_t durationNs = 0;
  std::optional<std::string> title;
  std::optional<uint64_t> segmentTop;
  // Shown by the text form only.
  std::optional<uint64_t> fileTime;
  std::vector<TrackInfo> tracks;
  std::vector<ChapterInfo> chapters;
  std::vector<RedirectInfo> redirects;
};

// Fills the report before anything is printed, so a false return leaves standard output empty. The
// fields read before the failure stay set, and RunInfo then drops the whole report.
bool Gather(const Options& options, const ParserSession& session, InfoReport* report) {
  IPropertyBag* file = session.FileProperties();
  // A missing duration becomes 0 and cannot be told from a real 0 afterwards, unlike the optional
  // fields below.
  report->durationNs = ReadNumber(file, "Duration").value_or(0);
  report->title = ReadText(file, "Title");
  report->segmentTop = ReadNumber(file, "SegmentTop");
  report->fileTime = ReadNumber(file, "FileTime");
  report->redirects = ReadRedirects(file);
  // ReadTracksFor answers with an exit status, not an HRESULT, so it is compared with
  // kExitSuccess.
  if (session.ReadTracksFor(options, &report->tracks) != kExitSuccess) return false;
  const HRESULT result = ReadChapters(session.Parser(), &report->chapters);
  if (FAILED(result)) {
    PrintError("the chapters cannot be enumerated (" + HResultText(result) + ")");
    return false;
  }
  return true;
}

// The chapter array as a host reads it in place must say what the
// enumerators say.
bool CheckChapterArray(const ParserSession& session, const std::vector<ChapterInfo>& enumerated) {
  std::vector<ChapterInfo> inPlace;
  const HRESULT result = ReadChapterArray(session.Parser(), &inPlace);
  if (FAILED(result)) {
    PrintError("the chapter array cannot be read in place (" + HResultText(result) + ")");
    return false;
  }
  // Equal sizes are a precondition of the loop below, which uses one index for both vectors.
  if (inPlace.size() != enumerated.size()) {
    PrintError("the chapter array holds " + std::to_string(inPlace.size()) + " chapters, the enumerator " +
             std::to_string(enumerated.size()));
    return false;
  }
  for (size_t i = 0; i < inPlace.size(); ++i) {
    // Position matters as well as content: the same chapters in another order fail at the first
    // pair that differs. The number in the message counts from 0.
    if (inPlace[i].startNs != enumerated[i].startNs || inPlace[i].title != enumerated[i].title) {
      PrintError("chapter " + std::to_string(i) + " differs between the chapter array and the enumerator");
      return false;
    }
  }
  return true;
}

// JSON has no binary type, so bytes are written as a string of hex digits. ValueText makes the
// same choice for the text form, and a new kind needs a case in both.
void WriteValue(JsonWriter& json, const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Number: json.Number(value.number); break;
    case PropertyValue::Kind::Text: json.String(value.text); break;
    case PropertyValue::Kind::Bytes: json.String(ToHex(value.bytes.data(), value.bytes.size())); break;
  }
}

// An array member, one value written per item.
template <typename Item, typename WriteItem>
void WriteArray(JsonWriter& json, std::string_view name, const std::vector<Item>& items, WriteItem writeItem) {
  // The key must come directly before the array opens, because the writer takes the next value as
  // the one that belongs to it. An empty vector still gives the member, as an empty array.
  json.Key(name);
  json.BeginArray();
  for (const Item& item : items) writeItem(item);
  json.EndArray();
}

// The members both forms begin with.
void WriteHead(JsonWriter& json, const Options& options, const ParserSession& session) {
  json.Member("file", options.file);
  // The open result is written as text in both the success and the failure object, so a reader can
  // test one member in either case.
  json.Member("result", HResultText(session.OpenResult()));
}

void WriteMessages(JsonWriter& json, const ParserSession& session) {
  WriteArray(json, "messages", session.Messages(), [&](const std::string& message) { json.String(message); });
}

// Builds the success object. The writer appends straight to text, so the order of the calls is the
// order of the members, and each Begin needs its End before the function returns.
std::string InfoJson(const Options& options, const ParserSession& session, const InfoReport& report) {
  std::string text;
  JsonWriter json(&text);
  json.BeginObject();
  WriteHead(json, options, session);
  json.Member("duration_ns", report.durationNs);
  // An absent title or segment top is written as null, so the member is there either way.
  json.Member("title", report.title);
  json.Member("segment_top", report.segmentTop);
  WriteMessages(json, session);
  WriteArray(json, "tracks", report.tracks, [&](const TrackInfo& track) {
    json.BeginObject();
    json.Member("index", uint64_t{track.index});
    json.Key("properties");
    json.BeginObject();
    // Each property becomes a member under its own key, in the order the container yields them.
    // Key and WriteValue must stay paired, or the separators go wrong.
    for (const auto& [key, value] : track.properties) {
      json.Key(key);
      WriteValue(json, value);
    }
    json.EndObject();
    json.EndObject();
  });
  WriteArray(json, "chapters", report.chapters, [&](const ChapterInfo& chapter) {
    json.BeginObject();
    json.Member("start_ns", chapter.startNs);
    json.Member("title", chapter.title);
    json.EndObject();
  });
  WriteArray(json, "redirects", report.redirects, [&](const RedirectInfo& redirect) {
    json.BeginObject();
    json.Member("type", redirect.type);
    json.Member("ref", redirect.ref);
    json.EndObject();
  });
  json.EndObject();
  // The newline is added after the root object is closed, outside the writer.
  return text + "\n";
}

// The object for a file that did not open: the same head and messages as InfoJson, without the
// members that need a report.
std::string FailureJson(const Options& options, const ParserSession& session) {
  std::string text;
  JsonWriter json(&text);
  json.BeginObject();
  WriteHead(json, options, session);
  WriteMessages(json, session);
  json.EndObject();
  return text + "\n";
}

std::string ValueText(const PropertyValue& value) {
  switch (value.kind) {
    case PropertyValue::Kind::Number: return std::to_string(value.number);
    case PropertyValue::Kind::Text: return value.text;
    case PropertyValue::Kind::Bytes: return ToHex(value.bytes.data(), value.bytes.size());
  }
  // Reached only if kind holds none of the listed values.
  return {};
}

// Keeps a property that answered 0, printed as "0", apart from one without a value.
std::string OptionalText(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : "not answered";
}

// An absent title drops its whole line, while segment top and file time keep theirs and say "not
// answered". The counts before chapters, redirects and messages are printed even when they are 0.
std::string InfoText(const Options& options, const ParserSession& session, const InfoReport& report) {
  std::string text = "file: " + options.file + "\nresult: " + HResultText(session.OpenResult()) +
                     "\nduration: " + std::to_string(report.durationNs) + " ns\n" +
                     (report.title ? "title: " + *report.title + "\n" : std::string()) +
                     "segment top: " + OptionalText(report.segmentTop) + "\nfile time: " + OptionalText(report.fileTime) +
                     "\n";
  for (const TrackInfo& track : report.tracks) {
    text += "track " + std::to_string(track.index) + "\n";
    for (const auto& [key, value] : track.properties) text += "  " + key + ": " + ValueText(value) + "\n";
  }
  text += "chapters: " + std::to_string(report.chapters.size()) + "\n";
  for (const ChapterInfo& chapter : report.chapters)
    text += "  " + std::to_string(chapter.startNs) + " ns  " + chapter.title + "\n";
  text += "redirects: " + std::to_string(report.redirects.size()) + "\n";
  for (const RedirectInfo& redirect : report.redirects) text += "  " + redirect.type + "  " + redirect.ref + "\n";
  text += "messages: " + std::to_string(session.Messages().size()) + "\n";
  for (const std::string& message : session.Messages()) text += "  " + message + "\n";
  return text;
}

}  // namespace

int RunInfo(const Options& options) {
  ParserSession session;
  // A nonzero status ends the command here. A file that failed to open can still come back with
  // status 0, which is why Opened is asked separately.
  if (const int status = session.Start(options)) return status;
  if (!session.Opened()) {
    // A failed open still yields a JSON object on standard output, so a caller that parses it
    // learns the result and the messages; the exit status reports failure in both forms.
    if (options.json) std::fputs(FailureJson(options, session).c_str(), stdout);
    else session.ReportOpenFailure(options);
    return kExitFailure;
  }
  InfoReport report;
  if (!Gather(options, session, &report)) return kExitFailure;
  // The comparison runs before any output, so a mismatch gives an error message and no report.
  if (options.check && !CheckChapterArray(session, report.chapters)) return kExitFailure;
  std::string text = options.json ? InfoJson(options, session, report) : InfoText(options, session, report);
  // Only the text form gets this line, since text after the root object would spoil the JSON. With
  // JSON, the exit status alone tells that the check passed.
  if (options.check && !options.json)
    text += "chapter array: " + std::to_string(report.chapters.size()) + " chapters, as enumerated\n";
  // Writing by size keeps a zero byte inside a title or message from cutting the report short.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kExitSuccess;
}
