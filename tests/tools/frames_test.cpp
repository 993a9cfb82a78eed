// ostrel-mp4 frames end to end: every frame's bytes as the file stores them.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/media_files.h"
#include "tests/support/movie_fixtures.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using StringList = std::vector<std::string>;

// Keeps the order of the frames, so the list can be compared with ffprobe's packet sizes one by
// one.
std::vector<int64_t> TrackSizes(const std::vector<Json>& frames, int64_t track) {
  std::vector<int64_t> sizes;
  for (const Json& frame : frames)
    if (frame["track"].Int() == track) sizes.push_back(frame["size"].Int());
  return sizes;
}

// Compares hashes and sizes in order, so a frame that is missing, doubled, moved or cut
// differently shows up as a difference from ffprobe's packets.
TEST(ToolFrames, EveryFrameHasTheBytesFfprobeReadsForTheSameStream) {
  if (!ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    std::string file;
    int64_t track;
    // An ffprobe stream specifier, such as "a:0" for the first audio stream. It is given apart
    // from the track number because the two count differently: in one of the files below the audio
    // is track 0 and the video track 1.
    std::string stream;
  };
  std::vector<Case> cases = {{ExamplePath("example.mp4"), 0, "v:0"}, {ExamplePath("example.mp4"), 1, "a:0"}};
  // The media folder is optional; without it the two streams of the example file are still
  // compared.
  if (mp4test::MediaDirPresent()) {
    const std::vector<Case> media = {
        {mp4test::MediaPath("tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4"), 0, "a:0"},
        {mp4test::MediaPath("tx3g_hdlr_text__mp4v_aac__sample_MP4_SRT.mp4"), 1, "v:0"},
        {mp4test::MediaPath("ctts_v0_with_negative_offsets__white.mp4"), 0, "v:0"},
        {mp4test::MediaPath("amr_nb_samr_damr__3gp4__bbb_mono_8kHz_12.2kbps_amrnb.3gp"), 0, "a:0"},
        {mp4test::MediaPath("EDGE__mdat_size0_extends_to_eof__zero-length-mdat.m4a"), 0, "a:0"},
        {mp4test::MediaPath("vobsub_mp4s_esds_oti_E0__hdlr_subp__sample_with_vobsub.mp4"), 2, "s:0"},
    };
    cases.insert(cases.end(), media.begin(), media.end());
  }
  // Frames are kept by file, so the tool runs once for a file even when several of its tracks are
  // compared.
  std::map<std::string, std::vector<Json>> framesOf;
  for (const Case& c : cases) {
    if (!framesOf.count(c.file)) framesOf[c.file] = FramesJson(c.file);
    const Packets packets = ProbePackets(c.file, c.stream);
    // Two empty lists would be equal, so ffprobe must have found packets for the comparison to
    // mean something.
    EXPECT_FALSE(packets.md5s.empty()) << c.file;
    EXPECT_EQ(TrackMd5s(framesOf[c.file], c.track), packets.md5s) << c.file << " track " << c.track;
    EXPECT_EQ(TrackSizes(framesOf[c.file], c.track), packets.sizes) << c.file << " track " << c.track;
  }
}

// The key lists are compared whole, so an added, missing or moved field fails as well as a renamed
// one.
TEST(ToolFrames, JsonLinesHaveExactlyTheFrameFields) {
  const std::vector<Json> frames = FramesJson(ExamplePath("example.mp4"));
  ASSERT_FALSE(frames.empty());
  for (const Json& frame : frames) {
    EXPECT_EQ(frame.Keys(), (StringList{"track", "start_ns", "stop_ns", "size", "sync", "md5"}));
    EXPECT_EQ(frame["md5"].Str().size(), 32u);
    // Only lower-case hex digits are allowed, the form that the comparisons with ffprobe's hashes
    // rely on.
    EXPECT_EQ(frame["md5"].Str().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(frame["sync"].type(), Json::Type::Bool);
    // Every frame of this file has a duration, so every frame has a stop time after its start.
    ASSERT_EQ(frame["stop_ns"].type(), Json::Type::Number);
    EXPECT_GT(frame["stop_ns"].Int(), frame["start_ns"].Int());
  }
  // A key frame every 25 frames.
  size_t videoFrame = 0;
  // Frames of the other tracks are in the same list, so the video frames get a count of their own:
  // numbers 0, 25 and 50 must be key frames, and no others.
  for (const Json& frame : frames) {
    if (frame["track"].Int() != 0) continue;
    EXPECT_EQ(frame["sync"].Bool(), videoFrame % 25 == 0) << "video frame " << videoFrame;
    ++videoFrame;
  }
}

// Adds up the full listing once more and compares it with what the tool says in its summary, first
// as JSON and then as text.
TEST(ToolFrames, SummaryCountsFramesAndBytesPerTrack) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> frames = FramesJson(file);
  const std::vector<Json> summary = FramesJson(file, {"--summary"});
  // 75 video frames, 131 AAC frames and two cues (ffmpeg's empty text box: no
  // background events); ffmpeg's chapter track is no track.
  const int64_t expectedFrames[] = {75, 131, 2};
  // The loop reads three lines by index, so a shorter summary has to stop the test here.
  ASSERT_EQ(summary.size(), 3u);
  for (int64_t track = 0; track < 3; ++track) {
    const Json& line = summary[static_cast<size_t>(track)];
    EXPECT_EQ(line.Keys(), (StringList{"track", "frames", "bytes", "first_start_ns", "last_start_ns"}));
    EXPECT_EQ(line["track"].Int(), track);
    EXPECT_EQ(line["frames"].Int(), expectedFrames[track]);
    // -1 stands for "no frame seen yet", which works because start times here are not negative.
    // `first` is then set once, while `last` is overwritten by each further frame of the track.
    int64_t bytes = 0, first = -1, last = -1;
    for (const Json& frame : frames) {
      if (frame["track"].Int() != track) continue;
      bytes += frame["size"].Int();
      if (first < 0) first = frame["start_ns"].Int();
      last = frame["start_ns"].Int();
    }
    EXPECT_EQ(line["bytes"].Int(), bytes);
    EXPECT_EQ(line["first_start_ns"].Int(), first);
    EXPECT_EQ(line["last_start_ns"].Int(), last);
  }
  const RunResult text = RunTool({"frames", file, "--summary", "--track", "0"});
  EXPECT_EQ(text.exitStatus, 0);
  // The video has 25 frames a second, 40 ms each, so the last of its 75 frames starts at 74 * 40
  // ms = 2960 ms.
  EXPECT_EQ(text.out, "track 0: 75 frames, " + std::to_string(summary[0]["bytes"].Int()) +
                          " bytes, first start 0 ns, last start 2960000000 ns\n");
}

TEST(ToolFrames, TrackFiltersWhatIsPrintedOnly) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> all = FramesJson(file);
  const std::vector<Json> audio = FramesJson(file, {"--track", "1"});
  EXPECT_EQ(TrackMd5s(audio, 1), TrackMd5s(all, 1));
  // The audio frames make up the whole output, so no line of another track was printed.
  EXPECT_EQ(TrackMd5s(audio, 1).size(), audio.size());
  const RunResult missing = RunTool({"frames", file, "--track", "3"});
  EXPECT_EQ(missing.exitStatus, 1);
  // Tracks count from 0, so with three of them 3 is the first number that does not exist.
  EXPECT_EQ(missing.err, "ostrel-mp4: " + file + " has no track 3 (it has 3)\n");
}

// Runs the listing with and without the seek, which is given in nanoseconds, and compares what
// each track delivers.
TEST(ToolFrames, SeekRestartsEachTrackAtASyncSampleBeforeTheTime) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> all = FramesJson(file);
  const std::vector<Json> sought = FramesJson(file, {"--seek", "2000000000"});
  // Only video and audio are compared this way; the subtitle track is left out.
  for (int64_t track : {0, 1}) {
    const StringList full = TrackMd5s(all, track);
    const StringList rest = TrackMd5s(sought, track);
    ASSERT_FALSE(rest.empty());
    ASSERT_LT(rest.size(), full.size());
    // What comes after the seek must be exactly the end of the full listing: no frame missing,
    // repeated or out of order after the restart. The two checks above rule out an empty rest and
    // a seek that did nothing.
    EXPECT_EQ(rest, StringList(full.end() - static_cast<ptrdiff_t>(rest.size()), full.end())) << "track " << track;
  }
  // The video's key frames are a second apart: frame 50 starts at 2 s exactly.
  EXPECT_EQ(sought[0]["track"].Int(), 0);
  EXPECT_EQ(sought[0]["start_ns"].Int(), 2000000000);
  EXPECT_TRUE(sought[0]["sync"].Bool());
  // Beyond the end, nothing is left to deliver.
  for (const Json& line : FramesJson(file, {"--seek", "60000000000", "--summary"})) {
    // A track without frames still has its summary line, with a count of 0 and null in place of
    // the two times, since 0 would be a real start time.
    EXPECT_EQ(line["frames"].Int(), 0);
    EXPECT_TRUE(line["first_start_ns"].IsNull());
    EXPECT_TRUE(line["last_start_ns"].IsNull());
  }
}

// The presentation time of every packet of one stream, in nanoseconds.
std::vector<int64_t> ProbePacketTimes(const std::string& file, const std::string& stream) {
  const RunResult run = RunProgram("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                                               "stream=time_base:packet=pts", "-of", "json", file});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  std::string error;
  const std::optional<Json> probe = Json::Parse(run.out, &error);
  EXPECT_TRUE(probe) << error;
  std::vector<int64_t> times;
  if (!probe) return times;
  const std::string timeBase = (*probe)["streams"][0]["time_base"].Str();
  // Only the part after the slash is read, so the time base has to be one over a whole number.
  // With "1/12800", a packet at 6400 is at 6400 * 1e9 / 12800 = 500000000 ns.
  const double unitsPerSecond = std::stod(timeBase.substr(timeBase.find('/') + 1));
  const Json& list = (*probe)["packets"];
  for (size_t i = 0; i < list.Size(); ++i)
    times.push_back(static_cast<int64_t>(static_cast<double>(list[i]["pts"].Int()) * 1e9 / unitsPerSecond));
  return times;
}

// The media time of the second entry of the first two-entry "elst" whose first
// entry is empty, or -1 when the file has none.
int64_t DelayedMediaStart(const std::string& file) {
  const std::string bytes = ReadFileText(file);
  // Reads a big-endian 32-bit number, the byte order of MP4 boxes. The cast to an unsigned byte
  // keeps a value such as 0xFF from filling the upper bits with ones.
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  // Looks at the raw bytes without walking the boxes. The same four letters may turn up in media
  // data, so a place that does not fit is passed over and the search goes on.
  for (size_t at = bytes.find("elst"); at != std::string::npos; at = bytes.find("elst", at + 1)) {
    // Version 0: the full-box word, the count, then 12 bytes an entry.
    if (at + 36 > bytes.size() || bytes[at + 4] != 0 || word(at + 8) != 2 || word(at + 16) != 0xFFFFFFFF) continue;
    // `at` points to the box type, so the entries begin at at + 12. Each holds duration, media
    // time and rate, four bytes apiece: the first media time is at at + 16, where all ones mark an
    // empty edit, and the second at 12 + 12 + 4 = 28.
    return word(at + 28);
  }
  return -1;
}

// Builds a file whose video begins with an empty edit, and compares the start of each video frame
// with ffprobe's packet times.
TEST(ToolFrames, VideoDelayedAfterItsAudioStartsAtFfprobesTime) {
  if (!ProgramInstalled("ffmpeg") || !ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir scratch;
  const std::string video = scratch.Path("video.mp4");
  const std::string audio = scratch.Path("audio.m4a");
  const std::string delayed = scratch.Path("delayed.mp4");
  // libx264 writes B-frames by default; the copy half a second late gets an
  // empty edit and then an edit into the media at its first composition offset.
  ASSERT_EQ(RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx264", video})
                .exitStatus,
            0);
  ASSERT_EQ(RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "sine=frequency=440:sample_rate=48000:duration=2", "-c:a", "aac", audio})
                .exitStatus,
            0);
  // "-itsoffset" applies to the input that follows it, so only the video is late. The video is
  // mapped first and becomes track 0, the track read below. Copying the streams leaves the delay
  // to the edit list.
  ASSERT_EQ(RunProgram("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", audio, "-itsoffset", "0.5", "-i", video,
                                  "-map", "1:v", "-map", "0:a", "-c", "copy", delayed})
                .exitStatus,
            0);
  // Makes sure that the file has the shape this test is about: an empty edit followed by one that
  // starts later than 0 in the media. With another layout the comparison could pass without
  // touching that case.
  ASSERT_GT(DelayedMediaStart(delayed), 0) << "ffmpeg no longer writes the delay as two edits";
  const std::vector<int64_t> times = ProbePacketTimes(delayed, "v:0");
  ASSERT_FALSE(times.empty());
  // The delay of 0.5 s, and nothing added for the composition offset, which the second edit takes
  // away.
  EXPECT_EQ(times[0], 500000000);
  for (const std::vector<std::string>& setting : {std::vector<std::string>{}, std::vector<std::string>{"--strict"}}) {
    std::vector<int64_t> starts;
    for (const Json& frame : FramesJson(delayed, setting))
      if (frame["track"].Int() == 0) starts.push_back(frame["start_ns"].Int());
    EXPECT_EQ(starts, times) << (setting.empty() ? "extensions on" : "strict");
  }
}

// The "tx3g" entry ffmpeg writes for subtitles it converts: opaque black
// background, no text box, Arial at 16 in opaque white; here with the text
// box given.
mp4test::Bytes FfmpegTimedTextEntry(int16_t top, int16_t left, int16_t bottom, int16_t right) {
  using namespace mp4test;
  // The box is written as top, left, bottom, right, and four zeros mean that there is none. Font
  // number 1 in the default style refers to the one entry of "ftab".
  return Box("tx3g", {Zeros(6), U16(1), U32(0), U8(1), U8(0xFF), U32(0x000000FF), I16(top), I16(left), I16(bottom),
                      I16(right), U16(0), U16(0), U16(1), U8(0), U8(16), U32(0xFFFFFFFF),
                      Box("ftab", {U16(1), U16(1), PString("Arial")})});
}

TEST(ToolFrames, AnOpaqueBackgroundIsAFrameOnlyWithATextBox) {
  using namespace mp4test;
  MovieSpec movie;
  // The two tracks differ only in the box: the first has none, the second one that is 80 high and
  // 640 wide. Any difference in their frame counts therefore comes from the box.
  for (const Bytes& entry : {FfmpegTimedTextEntry(0, 0, 0, 0), FfmpegTimedTextEntry(400, 0, 480, 640)}) {
    TrackSpec track;
    track.handler = "text";
    track.sampleEntries = {entry};
    // Each sample is a 16-bit byte count and then the text, five letters in both.
    track.samples = {Cat({U16(5), Text("Hello")}), Cat({U16(5), Text("World")})};
    track.sampleDelta = 1000;
    movie.tracks.push_back(track);
  }
  ScratchDir scratch;
  const std::string file = scratch.Path("subtitles.mp4");
  const Bytes bytes = BuildMovieFile(movie).bytes;
  WriteFileText(file, std::string(bytes.begin(), bytes.end()));
  // The same with the plug-in strict and with its extensions.
  for (const StringList& arguments : {StringList{"--summary"}, StringList{"--summary", "--strict"}}) {
    const std::vector<Json> summary = FramesJson(file, arguments);
    ASSERT_EQ(summary.size(), 2u) << arguments.back();
    // Without a box: the two cues alone; with one: each cue and its background.
    EXPECT_EQ(summary[0]["frames"].Int(), 2) << arguments.back();
    // Two cues with a background frame each make four.
    EXPECT_EQ(summary[1]["frames"].Int(), 4) << arguments.back();
  }
}

}  // namespace
}  // namespace tooltest
