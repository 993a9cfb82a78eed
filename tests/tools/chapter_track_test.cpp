// Chapters from QuickTime chapter tracks end to end: the built host and module
// against ffprobe, through the chapter enumerator with its property bags and
// through the chapter array read in place (`info --check`).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using Chapters = std::vector<std::pair<int64_t, std::string>>;  // start (ns), title

Chapters ChaptersOf(const Json& info) {
  Chapters chapters;
  for (size_t i = 0; i < info["chapters"].Size(); ++i)
    chapters.push_back({info["chapters"][i]["start_ns"].Int(), info["chapters"][i]["title"].Str()});
  return chapters;
}

// What ffprobe reads as the file's chapters, starts in nanoseconds.
Chapters ProbedChapters(const std::string& file) {
  const std::optional<Json> probe = ProbeJson(file, {"-show_entries", "chapter=start,time_base:chapter_tags=title"});
  Chapters chapters;
  if (!probe) return chapters;
  const Json& list = (*probe)["chapters"];
  for (size_t i = 0; i < list.Size(); ++i) {
    const std::string base = list[i]["time_base"].Str();
    const size_t slash = base.find('/');
    const int64_t numerator = std::stoll(base.substr(0, slash));
    const int64_t denominator = std::stoll(base.substr(slash + 1));
    chapters.push_back({list[i]["start"].Int() * 1000000000 * numerator / denominator, list[i]["tags"]["title"].Str()});
  }
  return chapters;
}

// The file with its "chpl" box turned into a "free" box of the same size.
void RemoveChapterList(const std::string& file) {
  std::string bytes = ReadFileText(file);
  const size_t at = bytes.find("chpl");
  ASSERT_NE(at, std::string::npos) << file;
  bytes.replace(at, 4, "free");
  ASSERT_EQ(bytes.find("chpl"), std::string::npos) << file;
  WriteFileText(file, bytes);
}

void ExpectChapterArrayAgrees(const std::string& file, size_t chapters) {
  const RunResult check = RunTool({"info", file, "--check"});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
  const std::string agreed = "\nchapter array: " + std::to_string(chapters) + " chapters, as enumerated\n";
  EXPECT_NE(check.out.find(agreed), std::string::npos) << check.out;
}

TEST(ToolChapterTrack, FfmpegChapterTracksGiveTheChaptersFfprobeReads) {
  if (!ProgramInstalled("ffmpeg") || !ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string metadata = scratch.Path("chapters.txt");
  WriteFileText(metadata,
                ";FFMETADATA1\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=2500\ntitle=Café 日本語\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2500\nEND=4000\ntitle=End\n");
  const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=d=4:s=64x48:r=10"};
  const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=d=4"};
  struct Made {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> options;
    const char* codecId;
  } made[] = {
      {"chapters.mp4", video, {"-c:v", "mpeg4"}, "V_MPEG4/ISO/ASP"},
      {"chapters.mov", video, {"-c:v", "mpeg4"}, "V_MPEG4/ISO/ASP"},
      {"chapters.m4a", audio, {"-c:a", "aac"}, "A_AAC"},
      {"faststart.m4a", audio, {"-c:a", "aac", "-movflags", "faststart"}, "A_AAC"},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const std::string file = scratch.Path(m.name);
    std::vector<std::string> arguments = {"-v", "error"};
    arguments.insert(arguments.end(), m.input.begin(), m.input.end());
    arguments.insert(arguments.end(), {"-i", metadata, "-map", "0", "-map_chapters", "1"});
    arguments.insert(arguments.end(), m.options.begin(), m.options.end());
    arguments.push_back(file);
    const RunResult run = RunProgram("ffmpeg", arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    RemoveChapterList(file);

    const Chapters probed = ProbedChapters(file);
    ASSERT_EQ(probed.size(), 3u);
    const Json info = InfoJson(file);
    EXPECT_EQ(ChaptersOf(info), probed);
    EXPECT_EQ(CodecIds(info), std::vector<std::string>{m.codecId});
    ExpectChapterArrayAgrees(file, probed.size());

    const Json strict = InfoJson(file, {"--strict"});
    EXPECT_EQ(strict["chapters"].Size(), 0u);
    EXPECT_EQ(CodecIds(strict), std::vector<std::string>{m.codecId});
  }
}

// UTF-16 titles (ffmpeg writes only UTF-8) through the same three paths. The
// length counts the byte-order mark; ffmpeg reads two bytes more, which the
// "encd" box behind each title (as Apple's tools write it) ends with a zero.
TEST(ToolChapterTrack, Utf16TitlesReadAlikeThroughEveryPath) {
  using namespace mp4test;
  TrackSpec audio;
  audio.handler = "soun";
  audio.sampleEntries = {SoundSampleEntry("ulaw", 1, 16, 8000)};
  audio.samples = {Bytes(800, 0xFF), Bytes(800, 0xFF)};
  audio.sampleDelta = 800;
  audio.timescale = 8000;
  audio.moreTrack = Box("tref", {Box("chap", U32(2))});
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {SampleEntryBox("text", Zeros(43))};
  const Bytes bigEndian = {0xFE, 0xFF, 0x00, 0x43, 0x00, 0x61, 0x00, 0x66, 0x00, 0xE9};
  const Bytes littleEndian = {0xFF, 0xFE, 0xE5, 0x65, 0x2C, 0x67};
  for (const Bytes& title : {bigEndian, littleEndian})
    text.samples.push_back(Cat({U16(static_cast<uint16_t>(title.size())), title, Box("encd", U32(0x100))}));
  text.sampleDelta = 100;
  MovieSpec movie;
  movie.tracks = {audio, text};
  ScratchDir scratch;
  const std::string file = scratch.Path("utf16.mov");
  const Bytes bytes = BuildMovieFile(movie).bytes;
  WriteFileText(file, std::string(bytes.begin(), bytes.end()));

  EXPECT_EQ(ChaptersOf(InfoJson(file)), (Chapters{{0, "Café"}, {100000000, "日本"}}));
  ExpectChapterArrayAgrees(file, 2);
  if (ProgramInstalled("ffprobe")) {
    EXPECT_EQ(ProbedChapters(file), (Chapters{{0, "Café"}, {100000000, "日本"}}));
  }
}

// GarageBand's enhanced podcast has chapters only in chapter tracks: the
// titles track and a link track, both named by the audio track, which names
// the chapter images' video track too (a track as before).
TEST(ToolChapterTrack, AnAppleChapterTrackOnlyFileGivesItsChapters) {
  REQUIRE_MEDIA_FILE(file, "tx3g_href__two_text_tracks_chap_tref_jpeg__test-pod.m4a");
  const Json info = InfoJson(file);
  EXPECT_EQ(ChaptersOf(info), (Chapters{{0, "chapter with url to example.com"}}));
  EXPECT_EQ(CodecIds(info), (std::vector<std::string>{"A_AAC", "V_FOURCC"}));
  ExpectChapterArrayAgrees(file, 1);

  const Json strict = InfoJson(file, {"--strict"});
  EXPECT_EQ(strict["chapters"].Size(), 0u);
  EXPECT_EQ(CodecIds(strict), (std::vector<std::string>{"S_TEXT/ASS2", "S_TEXT/ASS2", "A_AAC"}));
}

}  // namespace
}  // namespace tooltest
