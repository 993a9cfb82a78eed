// ostrel-mp4 extract end to end: the files it writes, read back by ffmpeg
// (and libass through ffmpeg's subtitles filter) where ffmpeg is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using StringList = std::vector<std::string>;

// Matches are counted without overlap, as the search goes on behind the whole match: "aa" is found
// twice in "aaaa". `what` must not be empty, or the search would stay in one place.
size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Two hex digits make one byte, so "5b53" becomes "[S". A single digit left at the end is ignored,
// and a pair without any hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Runs the tool for a track that is expected to come out. A failed run is recorded with the tool's
// error text, but the calling test goes on, so what it reads from the output afterwards may fail
// as well. Tests of failing runs call RunTool themselves.
RunResult Extract(const std::string& file, int track, const std::string& output) {
  RunResult run = RunTool({"extract", file, "--track", std::to_string(track), "-o", output});
  EXPECT_EQ(run.exitStatus, 0) << file << "\n" << run.err;
  return run;
}

// ffmpeg's SRT rendering of a subtitle file; empty when ffmpeg cannot read it.
std::string FfmpegAsSrt(const std::string& file) {
  // The output name "-" sends the SRT to standard output, which is where run.out gets it. "-v
  // error" keeps run.err down to what explains a failure.
  const RunResult run = RunProgram("ffmpeg", {"-v", "error", "-i", file, "-f", "srt", "-"});
  EXPECT_EQ(run.exitStatus, 0) << file << "\n" << run.err;
  return run.out;
}

// The cue texts of an SRT file, without its <font> and {\an} tags.
StringList SrtCueTexts(const std::string& srt) {
  StringList texts;
  // The arrow of the timing line marks each cue, so cue numbers need no parsing. The arrow with
  // its blanks is five characters long, hence the step of 5.
  for (size_t at = srt.find(" --> "); at != std::string::npos; at = srt.find(" --> ", at + 5)) {
    // The text starts on the line after the times and ends at the first blank line. A break that
    // ffmpeg writes as CR LF does not end it, since no two line feeds meet there.
    const size_t start = srt.find('\n', at) + 1;
    const size_t end = srt.find("\n\n", start);
    std::string text;
    // Holds the character that ends the tag being skipped, or 0 outside a tag. "<i>Hi</i>" gives
    // "Hi": '<' sets it to '>', and the next '>' sets it back to 0. A literal '<' or '{' in a cue
    // would be taken for a tag too, so the cues compared here must not contain one.
    char closing = 0;
    for (char c : srt.substr(start, end - start)) {
      if (closing) {
        if (c == closing) closing = 0;
      } else if (c == '<' || c == '{') {
        closing = c == '<' ? '>' : '}';
      } else {
        text.push_back(c);
      }
    }
    texts.push_back(text);
  }
  return texts;
}

// Splits at line feeds and drops them. Blank lines inside the text are kept, so that line numbers
// match the script: "a\n\nb\n" gives "a", "" and "b", with no empty line for the last line feed.
StringList Lines(const std::string& text) {
  StringList split;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    split.push_back(text.substr(start, end - start));
  }
  return split;
}

// Checks the script line by line first, which needs no other program, and then has ffmpeg read it
// to show that the event fields are where a standard reader looks for them.
TEST(ToolExtract, TimedTextBecomesAStandardV4PlusScript) {
  ScratchDir scratch;
  const std::string file = ExamplePath("example.mp4");
  const std::string output = scratch.Path("example.ass");
  // Track numbers count from 0, so track 2 is the third one, the subtitles.
  const RunResult run = Extract(file, 2, output);
  EXPECT_EQ(run.out, "track 2 (S_TEXT/ASS2): 2 frames written to " + output + "\n");
  // The track itself still serves the v4.00++ header.
  const std::string header = FromHex(InfoJson(file)["tracks"][2]["properties"]["CodecPrivate"].Str());
  // rfind with position 0 can only match at the very start, so a result of 0 means that the header
  // begins with this text.
  EXPECT_EQ(header.rfind("[Script Info]\nScriptType: v4.00++\n", 0), 0u) << header;
  EXPECT_NE(header.find("\n[V4++ Styles]\n"), std::string::npos) << header;

  const StringList lines = Lines(ReadFileText(output));
  const StringList expectedHead = {
      "[Script Info]",
      "ScriptType: v4.00+",
      "ScaledBorderAndShadow: yes",
      "PlayResX: 160",
      "PlayResY: 120",
      "",
      "[V4+ Styles]",
      "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
      "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
      "MarginR, MarginV, Encoding",
      // MarginT and MarginB become MarginV; RelativeTo goes.
      "Style: Text,Arial,12,&H00ffffff,&H0000ffff,&H00000000,&H80000000,0,0,0,0,100,100,0,0.00,3,0,0,2,0,0,0,1",
      "",
      "[Events]",
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
  };
  // The head has 12 lines, numbers 0 to 11, and each of the two cues adds one event. This must
  // hold before lines[12] and lines[13] are read below.
  ASSERT_EQ(lines.size(), expectedHead.size() + 2) << ReadFileText(output);
  for (size_t i = 0; i < expectedHead.size(); ++i) EXPECT_EQ(lines[i], expectedHead[i]) << "line " << i;
  // Each cue with its times; ffmpeg gives no text box, so no background box.
  // Bottom-aligned text keeps its bottom margin as MarginV.
  EXPECT_EQ(lines[12], "Dialogue: 0,0:00:00.50,0:00:01.50,Text,,2,2,2,,{\\clip(0,0,160,120)}{\\an2}{\\fnArial}"
                       "{\\1cffffff\\1a00}{\\2cffffff\\2a00}{\\fs16}{\\b0\\i0\\u0}Hello, world");
  // The cue's line feed is the script's hard line break.
  EXPECT_EQ(lines[13].rfind("Dialogue: 0,0:00:01.80,0:00:02.70,Text,,2,2,2,,", 0), 0u) << lines[13];
  // 25 is the length of the expected ending: 11 characters, the two of "\N", and 12 more. The
  // override tags in front of it are not compared for this cue.
  EXPECT_EQ(lines[13].substr(lines[13].size() - 25), "Second line\\Nwith a break");

  // The skip comes only here so that the checks of the script itself also run where ffmpeg is
  // missing.
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string srt = FfmpegAsSrt(output);
  EXPECT_NE(srt.find("00:00:00,500 --> 00:00:01,500"), std::string::npos) << srt;
  // Exactly the cue texts: no field of the event line left in front of them.
  // ffmpeg writes a break inside a cue as CR LF.
  EXPECT_EQ(SrtCueTexts(srt), (StringList{"Hello, world", "Second line\r\nwith a break"})) << srt;
}

// A file named in an ffmpeg filter's options: its ShellPath, with each ':'
// (Wine's drive folders have one) escaped for the option and the graph.
std::string FilterFile(const std::string& path) {
  std::string escaped;
  for (const char c : mp4test::ShellPath(path)) {
    // The literal stands for two backslashes, so "z:/a" becomes "z", two backslashes and ":/a".
    // The filter graph parser takes one level off, and the option parser then sees an escaped
    // colon instead of the start of the next option. Other characters with a meaning in a filter
    // graph, such as a comma or a quote, are passed on as they are.
    if (c == ':') escaped += "\\\\";
    escaped += c;
  }
  return escaped;
}

// One frame at `seconds`, in 8-bit gray, of ffmpeg's reading of `input` through `filter`.
std::string GrayFrame(const StringList& input, const std::string& filter, const std::string& seconds) {
  StringList arguments = {"-v", "error"};
  arguments.insert(arguments.end(), input.begin(), input.end());
  // "-ss" stands behind the input, so ffmpeg decodes from the start and drops the frames before
  // the time. The filter thus sees the input's own timestamps, which the cue times of a script
  // have to match; seeking in front of the input would shift them.
  for (const char* argument : {"-ss", seconds.c_str(), "-frames:v", "1", "-vf"}) arguments.push_back(argument);
  // The conversion to gray comes last, so that subtitles are drawn on the picture in its own
  // format. Raw gray video is one byte a pixel, row after row, and the size of the result is width
  // times height.
  arguments.push_back(filter.empty() ? "format=gray" : filter + ",format=gray");
  for (const char* argument : {"-f", "rawvideo", "-"}) arguments.push_back(argument);
  const RunResult run = RunProgram("ffmpeg", arguments);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.out;
}

// The bytes are read as unsigned, since a plain char may make 0xFF count as -1 instead of 255. An
// empty frame gives 0 and avoids a division by zero.
double MeanBrightness(const std::string& gray) {
  double sum = 0;
  for (char c : gray) sum += static_cast<unsigned char>(c);
  return gray.empty() ? 0 : sum / static_cast<double>(gray.size());
}

// Differences of up to 16 gray levels are not counted: 100 against 116 is unchanged, 100 against
// 117 is changed. Only the length both frames have is compared, so callers check the sizes first.
size_t ChangedPixels(const std::string& a, const std::string& b) {
  size_t changed = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (std::abs(static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i])) > 16) ++changed;
  return changed;
}

// Takes the same frame twice, with and without the script, and compares the two. The difference
// must be large enough to be text and small enough that no background covers the picture.
TEST(ToolExtract, LibassLoadsTheScriptAndKeepsThePictureUnderTheCues) {
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string video = ExamplePath("example.mp4");
  const std::string script = scratch.Path("example.ass");
  Extract(video, 2, script);
  // A time inside each cue.
  for (const char* seconds : {"1.0", "2.2"}) {
    SCOPED_TRACE(seconds);
    // Both frames come from the same input, time and conversion, so the "ass" filter is all that
    // can make them differ.
    const std::string plain = GrayFrame({"-i", video}, "", seconds);
    const std::string drawn = GrayFrame({"-i", video}, "ass=" + FilterFile(script), seconds);
    // A time without a frame would give empty output. Two empty frames have equal sizes, so the
    // plain one is checked against the picture's real size.
    ASSERT_EQ(plain.size(), 160u * 120u);
    ASSERT_EQ(drawn.size(), plain.size());
    // The text is drawn, over a small part of the picture only.
    const size_t changed = ChangedPixels(plain, drawn);
    EXPECT_GT(changed, 100u);
    // A tenth of the 19200 pixels is 1920. An opaque box behind the text over the whole picture
    // would go far beyond that.
    EXPECT_LT(changed, plain.size() / 10);
    // This allows the mean to move by 5 percent either way, which also catches a picture that is
    // dimmed by too little to count in ChangedPixels.
    EXPECT_NEAR(MeanBrightness(drawn), MeanBrightness(plain), MeanBrightness(plain) * 0.05);
  }
}

// The "tx3g" entry ffmpeg writes, opaque black background, with a text box
// over the bottom fifth of a 640 by 480 play area.
mp4test::Bytes BoxedTimedTextEntry() {
  using namespace mp4test;
  // The box is given as top, left, bottom, right: from 384 to 480 it is 96 high, a fifth of 480,
  // and it takes the full width of 640. The text is centred at the bottom, which the test sees as
  // {\an2}. The font number 1 of the default style has to be the one that "ftab" lists.
  return Box("tx3g", {Zeros(6), U16(1), U32(0), U8(1), U8(0xFF), U32(0x000000FF), I16(384), I16(0), I16(480),
                      I16(640), U16(0), U16(0), U16(1), U8(0), U8(24), U32(0xFFFFFFFF),
                      Box("ftab", {U16(1), U16(1), PString("Arial")})});
}

// Here the background has a box to fill, so one cue becomes two events: the text and a drawing of
// the box. The second half checks in pixels that the drawing lands where the box is.
TEST(ToolExtract, LibassFillsTheTextBoxWithTheBackgroundDrawing) {
  using namespace mp4test;
  TrackSpec track;
  track.handler = "text";
  track.sampleEntries = {BoxedTimedTextEntry()};
  // A timed text sample is a 16-bit byte count followed by the text, here 2 and "Hi".
  track.samples = {Cat({U16(2), Text("Hi")})};
  track.sampleDelta = 2000;
  MovieSpec movie;
  movie.tracks = {track};
  ScratchDir scratch;
  const std::string file = scratch.Path("boxed.mp4");
  const Bytes bytes = BuildMovieFile(movie).bytes;
  WriteFileText(file, std::string(bytes.begin(), bytes.end()));
  const std::string script = scratch.Path("boxed.ass");
  Extract(file, 0, script);
  const StringList lines = Lines(ReadFileText(script));
  // The head takes 12 lines as in the other script, and the single cue adds its text and its
  // background.
  ASSERT_EQ(lines.size(), 14u) << ReadFileText(script);
  // Bottom-aligned text in the box: 2 pixels above the bottom edge.
  EXPECT_EQ(lines[12].rfind("Dialogue: 0,0:00:00.00,0:00:02.00,Text,,2,2,2,,{\\clip(0,384,640,480)}{\\an2}", 0), 0u)
      << lines[12];
  // Layer -1 puts the drawing beneath the text on layer 0, although its line comes later. The
  // drawing starts from the position (0,384), so its corners are relative to it: 640 wide and 480
  // - 384 = 96 high. Without border and shadow the shape ends exactly at the edges of the box.
  EXPECT_EQ(lines[13], "Dialogue: -1,0:00:00.00,0:00:02.00,Text,,0,0,0,,{\\an7\\pos(0,384)\\1c000000\\1a00\\bord0"
                       "\\shad0}{\\p1}m 0 0 l 640 0 l 640 96 l 0 96 {\\p0}");

  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // The source is plain white, so the black box stands out, and as large as the script's play
  // area, so script coordinates are pixel coordinates.
  const std::string frame =
      GrayFrame({"-f", "lavfi", "-i", "color=white:s=640x480:r=10:d=2"}, "ass=" + FilterFile(script), "1.0");
  ASSERT_EQ(frame.size(), 640u * 480u);
  const auto pixel = [&](size_t x, size_t y) { return static_cast<unsigned char>(frame[y * 640 + x]); };
  // Black inside the box away from the text, white above it.
  for (size_t x : {5u, 100u, 600u}) {
    // The box begins at row 384: row 390 is 6 rows inside and row 380 is 4 rows above it. The
    // limits leave 32 gray levels at either end for the colour conversions. The three columns keep
    // clear of the text in the middle.
    EXPECT_LT(pixel(x, 390), 32) << x;
    EXPECT_GT(pixel(x, 380), 223) << x;
    EXPECT_GT(pixel(x, 10), 223) << x;
  }
}

// The background stays the same, so the hash of a frame changes only with what the script draws on
// it. That makes each frame show which cue, if any, is visible.
TEST(ToolExtract, LibassDrawsTheScriptExactlyWhileTheCuesLast) {
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string output = scratch.Path("example.ass");
  Extract(ExamplePath("example.mp4"), 2, output);
  // Ten black frames a second, with the script drawn on them.
  const RunResult run = RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=black:s=160x120:r=10:d=3",
                                              "-vf", "subtitles=" + FilterFile(output), "-f", "framemd5", "-"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  StringList hashes;
  for (size_t start = 0, end; start < run.out.size(); start = end + 1) {
    end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end - start);
    // Lines with '#' are the header of the format. In the others the hash is the last field, and
    // the 2 steps over the comma and the blank before it.
    if (!line.empty() && line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 2));
  }
  // Three seconds at ten frames a second. The fixed frame numbers below rely on this count.
  ASSERT_EQ(hashes.size(), 30u);
  const std::string blank = hashes[0];
  for (size_t frame = 0; frame < 30; ++frame) {
    // Frame n is shown at n / 10 seconds. The first cue lasts from 0.5 to 1.5 s, so frames 5 to 14
    // show it, and the second from 1.8 to 2.7 s, frames 18 to 26. The end is exclusive: frame 15,
    // at 1.5 s, is blank again.
    const bool firstCue = frame >= 5 && frame < 15, secondCue = frame >= 18 && frame < 27;
    const std::string& expected = firstCue ? hashes[5] : secondCue ? hashes[18] : blank;
    EXPECT_EQ(hashes[frame], expected) << "frame " << frame;
  }
  // The loop alone would also pass if nothing were drawn and all hashes were the same, so the
  // three pictures must differ from each other.
  EXPECT_NE(hashes[5], blank);
  EXPECT_NE(hashes[18], blank);
  EXPECT_NE(hashes[5], hashes[18]);
}

TEST(ToolExtract, RealTimedTextTracksLoadInFfmpegWithEveryEvent) {
  REQUIRE_MEDIA_DIR();
  ScratchDir scratch;
  for (const char* name :
       {"tx3g_styl__hdlr_sbtl__sample_MP4.mp4", "tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4"}) {
    const std::string file = mp4test::MediaPath(name);
    const std::string output = scratch.Path(std::string(name) + ".ass");
    Extract(file, 0, output);
    const std::string script = ReadFileText(output);
    const size_t frames = TrackMd5s(FramesJson(file), 0).size();
    // Without this, a track read as empty would agree with a script without events.
    EXPECT_GT(frames, 0u);
    // The line feed in front ties the match to the start of a line, so a cue that contains the
    // word is not counted. The first event has one too, after the "Format" line.
    EXPECT_EQ(Count(script, "\nDialogue: "), frames) << name;
    // Only this round's ffmpeg part is left out; a skip here would end the test before the second
    // file is extracted.
    if (!ProgramInstalled("ffmpeg")) continue;
    EXPECT_EQ(Count(FfmpegAsSrt(output), " --> "), frames) << name;
  }
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  // UTF-8 and a line break survive the way through.
  const std::string srt = FfmpegAsSrt(scratch.Path("tx3g_styl__hdlr_text__stz2_field16__gpac_made.mp4.ass"));
  EXPECT_NE(srt.find("Accénts: café naïve\r\nsecond line"), std::string::npos) << srt;
  EXPECT_NE(srt.find("日本語のテスト"), std::string::npos) << srt;
}

// Compares the index as text, checks the pack layout of the ".sub" file, and lets ffprobe put the
// subpicture together again to compare it with the stored frame.
TEST(ToolExtract, VobSubBecomesAnIdxAndSubPairThatFfmpegReadsBack) {
  REQUIRE_MEDIA_FILE(file, "vobsub_mp4s_esds_oti_E0__hdlr_subp__sample_with_vobsub.mp4");
  ScratchDir scratch;
  // A ".idx" given with OUT is not doubled.
  Extract(file, 2, scratch.Path("subs.idx"));
  const std::string idx = ReadFileText(scratch.Path("subs.idx"));
  const std::string sub = ReadFileText(scratch.Path("subs.sub"));
  const std::string header = FromHex(InfoJson(file)["tracks"][2]["properties"]["CodecPrivate"].Str());
  // The track's CodecPrivate goes into the index unchanged, between the fixed first line and the
  // language part. The single subpicture gives a single timestamp line, at offset 0 of the ".sub"
  // file.
  EXPECT_EQ(idx, "# VobSub index file, v7 (do not modify this line!)\n" + header +
                     "\n\n# Language index in use\nlangidx: 0\nid: en, index: 0\n"
                     "timestamp: 00:00:00:000, filepos: 000000000\n");
  // The one subpicture of 10013 bytes fills five packs of 2048 bytes.
  EXPECT_EQ(sub.size(), 5u * 2048);
  // Each pack begins with the same four-byte start code. The length 4 has to be given because the
  // literal begins with zero bytes, which would otherwise end the string at once.
  for (size_t pack = 0; pack < 5; ++pack) EXPECT_EQ(sub.substr(pack * 2048, 4), std::string("\0\0\1\xBA", 4));

  if (!ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  // Only the ".idx" is named; ffprobe finds the ".sub" by its equal base name.
  const RunResult probe = RunProgram("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                                                 "-show_entries", "packet=pts_time,data_hash", "-show_data_hash",
                                                 "MD5", "-of", "json", scratch.Path("subs.idx")});
  ASSERT_EQ(probe.exitStatus, 0) << probe.err;
  std::string error;
  const std::optional<Json> read = Json::Parse(probe.out, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ((*read)["streams"][0]["codec_name"].Str(), "dvd_subtitle");
  EXPECT_EQ((*read)["streams"][0]["width"].Int(), 1280);
  const StringList md5s = TrackMd5s(FramesJson(file), 2);
  ASSERT_EQ((*read)["packets"].Size(), md5s.size());
  // The hashes cover the subpicture after it has been taken out of its packs, so they match only
  // if splitting it lost and added nothing.
  for (size_t i = 0; i < md5s.size(); ++i) EXPECT_EQ((*read)["packets"][i]["data_hash"].Str(), "MD5:" + md5s[i]);
}

// A "subp" track of text subtitles (objectTypeIndication 0xD2) with the given cues.
std::string BuildSrtMovie(const std::vector<std::string>& cues) {
  using namespace mp4test;
  const Bytes decoderConfig = Cat({U8(0xD2), U8(0xE1), U24(0), U32(0), U32(0)});
  // Descriptor lengths are written in one byte, which holds up to 127. The decoder configuration
  // has 13 bytes and the descriptor around it 21, so longer contents would need the longer form of
  // the length.
  const Bytes esDescriptor = Cat({U16(1), U8(0), U8(0x04), U8(static_cast<uint8_t>(decoderConfig.size())),
                                  decoderConfig, U8(0x06), U8(1), U8(2)});
  TrackSpec track;
  track.handler = "subp";
  track.sampleEntries = {SampleEntryBox(
      "mp4s", FullBox("esds", 0, 0, {U8(0x03), U8(static_cast<uint8_t>(esDescriptor.size())), esDescriptor}))};
  // The text is the whole sample, without the byte count that "tx3g" samples have in front. An
  // empty cue therefore becomes a sample of no bytes.
  for (const std::string& cue : cues) track.samples.push_back(Text(cue));
  track.sampleDelta = 1500;  // milliseconds
  MovieSpec movie;
  movie.tracks = {track};
  const Bytes bytes = BuildMovieFile(movie).bytes;
  return std::string(bytes.begin(), bytes.end());
}

TEST(ToolExtract, Utf8TextSubtitlesBecomeNumberedSrtCues) {
  ScratchDir scratch;
  const std::string file = scratch.Path("text.mp4");
  // The cues cover an empty one, a line break inside a text, and a line end behind it, which must
  // not add blank lines to the SRT.
  WriteFileText(file, BuildSrtMovie({"first cue", "", "second cue\nover two lines\r\n"}));
  ASSERT_EQ(CodecIds(InfoJson(file)), StringList{"S_TEXT/UTF8"});
  Extract(file, 0, scratch.Path("text.srt"));
  // The empty cue is left out and the numbers have no gap.
  const std::string expected =
      "1\n00:00:00,000 --> 00:00:01,500\nfirst cue\n\n"
      "2\n00:00:03,000 --> 00:00:04,500\nsecond cue\nover two lines\n\n";
  // The left-out cue still takes its time: the third sample starts at 2 * 1500 ms, so cue number 2
  // starts at 3 s.
  EXPECT_EQ(ReadFileText(scratch.Path("text.srt")), expected);
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string srt = FfmpegAsSrt(scratch.Path("text.srt"));
  EXPECT_EQ(Count(srt, " --> "), 2u) << srt;
  EXPECT_NE(srt.find("00:00:03,000 --> 00:00:04,500\nsecond cue\r\nover two lines\n"), std::string::npos) << srt;
}

TEST(ToolExtract, OtherCodecsAreTheirPayloadsBackToBack) {
  ScratchDir scratch;
  const std::string file = ExamplePath("example.mp4");
  const std::string output = scratch.Path("audio.aac");
  Extract(file, 1, output);
  // One track is chosen, so the summary is a single line, whose byte total is the size the file
  // must have if nothing is put between or around the frames.
  const std::vector<Json> summary = FramesJson(file, {"--summary", "--track", "1"});
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(output)), summary[0]["bytes"].Int());
  if (!ProgramInstalled("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string copied = scratch.Path("copied.aac");
  const RunResult copy =
      RunProgram("ffmpeg", {"-v", "error", "-i", file, "-map", "0:a", "-c", "copy", "-f", "data", copied});
  ASSERT_EQ(copy.exitStatus, 0) << copy.err;
  // Compared inside EXPECT_TRUE so that a mismatch does not print both binary files.
  EXPECT_TRUE(ReadFileText(output) == ReadFileText(copied));
}

// Calls RunTool directly, because Extract expects success. The whole of the error output is
// compared, so an additional message would fail too.
TEST(ToolExtract, FailuresAreNamed) {
  const std::string file = ExamplePath("example.mp4");
  const RunResult noTrack = RunTool({"extract", file, "--track", "7", "-o", "/dev/null"});
  EXPECT_EQ(noTrack.exitStatus, 1);
  EXPECT_EQ(noTrack.err, "ostrel-mp4: " + file + " has no track 7 (it has 3)\n");
  ScratchDir scratch;
  // The folder is not created, so opening the output fails and the message ends with the system's
  // reason.
  const std::string unwritable = scratch.Path("no-such-folder/out.ass");
  const RunResult cannotWrite = RunTool({"extract", file, "--track", "2", "-o", unwritable});
  EXPECT_EQ(cannotWrite.exitStatus, 1);
  EXPECT_EQ(cannotWrite.err, "ostrel-mp4: cannot write " + unwritable + ": No such file or directory\n");
}

}  // namespace
}  // namespace tooltest
