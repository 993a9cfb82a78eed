// QuickTime text tracks end to end, with the extensions on and (--strict)
// off: ffmpeg's "text" entry in MOV, and QuickTime's own text layout.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using StringList = std::vector<std::string>;

// The example's video and subtitles remuxed by ffmpeg (without its chapters,
// which ffmpeg would add as a chapter track in MOV).
bool RemuxWithSubtitles(const std::string& format, const std::string& output) {
  const RunResult run = RunProgram(
      "ffmpeg", {"-v", "error", "-y", "-i", ExamplePath("example.mp4"), "-i", ExamplePath("example.srt"), "-map",
                 "0:v", "-map", "1", "-map_chapters", "-1", "-c:v", "copy", "-c:s", "mov_text", "-f", format, output});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.exitStatus == 0;
}

TEST(QuickTimeText, FfmpegsTextEntryIsTimedTextLikeItsTx3g) {
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string mov = scratch.Path("subtitles.mov");
  const std::string mp4 = scratch.Path("subtitles.mp4");
  ASSERT_TRUE(RemuxWithSubtitles("mov", mov));
  ASSERT_TRUE(RemuxWithSubtitles("mp4", mp4));
  // ffmpeg names the entry "text" in MOV and "tx3g" in MP4.
  if (ProgramInstalled("ffprobe")) {
    for (const auto& [file, tag] : {std::pair{mov, "text"}, std::pair{mp4, "tx3g"}}) {
      const RunResult probe = RunProgram("ffprobe", {"-v", "error", "-select_streams", "s", "-show_entries",
                                                     "stream=codec_tag_string", "-of", "csv=p=0", file});
      EXPECT_EQ(probe.out, std::string(tag) + "\n") << file;
    }
  }

  EXPECT_EQ(CodecIds(InfoJson(mov)), (StringList{"V_MPEG4/ISO/AVC", "S_TEXT/ASS2"}));
  EXPECT_EQ(CodecIds(InfoJson(mov, {"--strict"})), StringList{"V_MPEG4/ISO/AVC"});
  // The same header and the same events as the "tx3g" track.
  EXPECT_EQ(InfoJson(mov)["tracks"][1]["properties"]["CodecPrivate"].Str(),
            InfoJson(mp4)["tracks"][1]["properties"]["CodecPrivate"].Str());
  const StringList events = TrackMd5s(FramesJson(mov), 1);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events, TrackMd5s(FramesJson(mp4), 1));
}

struct QuickTimeSample {
  mp4test::Bytes text;   // as stored
  std::string delivered;  // the frame: UTF-8, empty for none
};

const std::vector<QuickTimeSample>& QuickTimeSamples() {
  static const std::vector<QuickTimeSample> samples = {
      {mp4test::Text("Hello, world"), "Hello, world"},
      {mp4test::Text("caf\xC3\xA9 in UTF-8"), "caf\xC3\xA9 in UTF-8"},
      {{}, ""},  // clears the screen
      {mp4test::Text("caf\x8E in Mac Roman"), "caf\xC3\xA9 in Mac Roman"},
      {mp4test::Bytes{0xFE, 0xFF, 0, 'U', 0, 'T', 0, 'F', 0, '-', 0, '1', 0, '6'}, "UTF-16"},
      {mp4test::Text("two\rlines"), "two\nlines"},
  };
  return samples;
}

// A movie of one QuickTime text track in QuickTime's own layout, a sample a second.
std::string QuickTimeTextMovie() {
  using namespace mp4test;
  TrackSpec track;
  track.handler = "text";
  track.sampleEntries = {QuickTimeTextEntry("Geneva")};
  for (const QuickTimeSample& sample : QuickTimeSamples())
    track.samples.push_back(Cat({U16(static_cast<uint16_t>(sample.text.size())), sample.text}));
  track.sampleDelta = 1000;
  MovieSpec movie;
  movie.tracks = {track};
  const Bytes bytes = BuildMovieFile(movie).bytes;
  return std::string(bytes.begin(), bytes.end());
}

TEST(QuickTimeText, QuickTimeLayoutIsUtf8TextWithTheExtensionsOnly) {
  ScratchDir scratch;
  const std::string file = scratch.Path("quicktime-text.mov");
  WriteFileText(file, QuickTimeTextMovie());
  const RunResult strict = RunTool({"info", file, "--strict"});
  EXPECT_EQ(strict.exitStatus, 1);
  EXPECT_NE(strict.err.find("no supported tracks found"), std::string::npos) << strict.err;

  EXPECT_EQ(CodecIds(InfoJson(file)), StringList{"S_TEXT/UTF8"});
  const std::vector<Json> frames = FramesJson(file);
  std::vector<int64_t> sizes;
  for (const Json& frame : frames) sizes.push_back(frame["size"].Int());
  EXPECT_EQ(sizes, (std::vector<int64_t>{12, 14, 18, 6, 9}));
  const std::string srt = scratch.Path("quicktime-text.srt");
  ASSERT_EQ(RunTool({"extract", file, "--track", "0", "-o", srt}).exitStatus, 0);
  EXPECT_EQ(ReadFileText(srt),
            "1\n00:00:00,000 --> 00:00:01,000\nHello, world\n\n"
            "2\n00:00:01,000 --> 00:00:02,000\ncaf\xC3\xA9 in UTF-8\n\n"
            "3\n00:00:03,000 --> 00:00:04,000\ncaf\xC3\xA9 in Mac Roman\n\n"
            "4\n00:00:04,000 --> 00:00:05,000\nUTF-16\n\n"
            "5\n00:00:05,000 --> 00:00:06,000\ntwo\nlines\n\n");

  // ffmpeg's packets: each sample as stored, its text after the 16-bit
  // length. Where that text is UTF-8 the frame is the same bytes.
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const RunResult copy = RunProgram("ffmpeg", {"-v", "error", "-i", file, "-map", "0", "-c", "copy", "-f", "data", "-"});
  ASSERT_EQ(copy.exitStatus, 0) << copy.err;
  StringList texts;
  for (size_t at = 0; at + 2 <= copy.out.size();) {
    const size_t length = static_cast<unsigned char>(copy.out[at]) << 8 | static_cast<unsigned char>(copy.out[at + 1]);
    texts.push_back(copy.out.substr(at + 2, length));
    at += 2 + length;
  }
  ASSERT_EQ(texts.size(), QuickTimeSamples().size());
  for (size_t i : {0u, 1u}) EXPECT_EQ(texts[i], QuickTimeSamples()[i].delivered);
}

// The bytes of an ffprobe -show_data dump ("00000000: 0001 2000 ...  text").
std::string DumpBytes(const std::string& dump) {
  std::string bytes;
  for (size_t start = 0, end; start < dump.size(); start = end + 1) {
    end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    const std::string line = dump.substr(start, end - start);
    if (line.size() < 10) continue;
    std::string hex;
    for (char c : line.substr(10, 39))
      if (c != ' ') hex.push_back(c);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A QuickTime movie's text track of two "text" descriptions in QuickTime's
// layout (without font names), whose samples carry style, font and other
// boxes after their text; beside it GSM audio and hint tracks, which are not
// served.
TEST(QuickTimeText, AQuickTimeMovieGivesTheTextOfEverySampleAsFfprobeReadsIt) {
  REQUIRE_MEDIA_FILE(file, "qt_text_track_styl_ftab__2_text_stsd__agsm__rtp_hint__sample-gsm-8000.mov");
  EXPECT_EQ(RunTool({"info", file, "--strict"}).exitStatus, 1);
  EXPECT_EQ(CodecIds(InfoJson(file)), StringList{"S_TEXT/UTF8"});
  if (!ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  const RunResult probe = RunProgram("ffprobe", {"-v", "error", "-select_streams", "s", "-show_entries",
                                                 "packet=pts,data", "-show_data", "-of", "json", file});
  ASSERT_EQ(probe.exitStatus, 0) << probe.err;
  std::string error;
  const std::optional<Json> read = Json::Parse(probe.out, &error);
  ASSERT_TRUE(read) << error;
  // Each packet's text, after its 16-bit length, with line feeds for its
  // carriage returns; packets without text give no frame.
  StringList texts;
  std::vector<int64_t> starts;
  for (size_t i = 0; i < (*read)["packets"].Size(); ++i) {
    const std::string packet = DumpBytes((*read)["packets"][i]["data"].Str());
    ASSERT_GE(packet.size(), 2u);
    const size_t length = static_cast<unsigned char>(packet[0]) << 8 | static_cast<unsigned char>(packet[1]);
    std::string text;
    for (char c : packet.substr(2, length)) text.push_back(c == '\r' ? '\n' : c);
    if (text.empty()) continue;
    texts.push_back(text);
    starts.push_back((*read)["packets"][i]["pts"].Int() * 10000000);  // the media timescale is 100
  }
  EXPECT_EQ(texts.size(), 17u);
  const std::vector<Json> frames = FramesJson(file);
  ASSERT_EQ(frames.size(), texts.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i]["start_ns"].Int(), starts[i]);
    EXPECT_EQ(frames[i]["size"].Int(), static_cast<int64_t>(texts[i].size()));  // ASCII throughout
  }
  // The texts themselves, through the SRT file extract writes.
  ScratchDir scratch;
  const std::string srt = scratch.Path("text.srt");
  ASSERT_EQ(RunTool({"extract", file, "--track", "0", "-o", srt}).exitStatus, 0);
  const std::string written = ReadFileText(srt);
  size_t at = 0;
  for (const std::string& text : texts) {
    std::string cue = text;
    while (!cue.empty() && cue.back() == '\n') cue.pop_back();
    at = written.find("\n" + cue + "\n\n", at);
    ASSERT_NE(at, std::string::npos) << cue;
  }
}

}  // namespace
}  // namespace tooltest
