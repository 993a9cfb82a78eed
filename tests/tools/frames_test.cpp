// ostrel-mp4 frames end to end: every frame's bytes as the file stores them.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/media_files.h"
#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

using StringList = std::vector<std::string>;

std::vector<int64_t> TrackSizes(const std::vector<Json>& frames, int64_t track) {
  std::vector<int64_t> sizes;
  for (const Json& frame : frames)
    if (frame["track"].Int() == track) sizes.push_back(frame["size"].Int());
  return sizes;
}

TEST(ToolFrames, EveryFrameHasTheBytesFfprobeReadsForTheSameStream) {
  if (!ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    std::string file;
    int64_t track;
    std::string stream;
  };
  std::vector<Case> cases = {{ExamplePath("example.mp4"), 0, "v:0"}, {ExamplePath("example.mp4"), 1, "a:0"}};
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
  std::map<std::string, std::vector<Json>> framesOf;
  for (const Case& c : cases) {
    if (!framesOf.count(c.file)) framesOf[c.file] = FramesJson(c.file);
    const Packets packets = ProbePackets(c.file, c.stream);
    EXPECT_FALSE(packets.md5s.empty()) << c.file;
    EXPECT_EQ(TrackMd5s(framesOf[c.file], c.track), packets.md5s) << c.file << " track " << c.track;
    EXPECT_EQ(TrackSizes(framesOf[c.file], c.track), packets.sizes) << c.file << " track " << c.track;
  }
}

TEST(ToolFrames, JsonLinesHaveExactlyTheFrameFields) {
  const std::vector<Json> frames = FramesJson(ExamplePath("example.mp4"));
  ASSERT_FALSE(frames.empty());
  for (const Json& frame : frames) {
    EXPECT_EQ(frame.Keys(), (StringList{"track", "start_ns", "stop_ns", "size", "sync", "md5"}));
    EXPECT_EQ(frame["md5"].Str().size(), 32u);
    EXPECT_EQ(frame["md5"].Str().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(frame["sync"].type(), Json::Type::Bool);
    // Every frame of this file has a duration, so every frame has a stop time after its start.
    ASSERT_EQ(frame["stop_ns"].type(), Json::Type::Number);
    EXPECT_GT(frame["stop_ns"].Int(), frame["start_ns"].Int());
  }
  // A key frame every 25 frames.
  size_t videoFrame = 0;
  for (const Json& frame : frames) {
    if (frame["track"].Int() != 0) continue;
    EXPECT_EQ(frame["sync"].Bool(), videoFrame % 25 == 0) << "video frame " << videoFrame;
    ++videoFrame;
  }
}

TEST(ToolFrames, SummaryCountsFramesAndBytesPerTrack) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> frames = FramesJson(file);
  const std::vector<Json> summary = FramesJson(file, {"--summary"});
  // 75 video frames, 131 AAC frames, two cues that each come with a background event.
  const int64_t expectedFrames[] = {75, 131, 4};
  ASSERT_EQ(summary.size(), 3u);
  for (int64_t track = 0; track < 3; ++track) {
    const Json& line = summary[static_cast<size_t>(track)];
    EXPECT_EQ(line.Keys(), (StringList{"track", "frames", "bytes", "first_start_ns", "last_start_ns"}));
    EXPECT_EQ(line["track"].Int(), track);
    EXPECT_EQ(line["frames"].Int(), expectedFrames[track]);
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
  EXPECT_EQ(text.out, "track 0: 75 frames, " + std::to_string(summary[0]["bytes"].Int()) +
                          " bytes, first start 0 ns, last start 2960000000 ns\n");
}

TEST(ToolFrames, TrackFiltersWhatIsPrintedOnly) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> all = FramesJson(file);
  const std::vector<Json> audio = FramesJson(file, {"--track", "1"});
  EXPECT_EQ(TrackMd5s(audio, 1), TrackMd5s(all, 1));
  EXPECT_EQ(TrackMd5s(audio, 1).size(), audio.size());
  const RunResult missing = RunTool({"frames", file, "--track", "3"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "ostrel-mp4: " + file + " has no track 3 (it has 3)\n");
}

TEST(ToolFrames, SeekRestartsEachTrackAtASyncSampleBeforeTheTime) {
  const std::string file = ExamplePath("example.mp4");
  const std::vector<Json> all = FramesJson(file);
  const std::vector<Json> sought = FramesJson(file, {"--seek", "2000000000"});
  for (int64_t track : {0, 1}) {
    const StringList full = TrackMd5s(all, track);
    const StringList rest = TrackMd5s(sought, track);
    ASSERT_FALSE(rest.empty());
    ASSERT_LT(rest.size(), full.size());
    EXPECT_EQ(rest, StringList(full.end() - static_cast<ptrdiff_t>(rest.size()), full.end())) << "track " << track;
  }
  // The video's key frames are a second apart: frame 50 starts at 2 s exactly.
  EXPECT_EQ(sought[0]["track"].Int(), 0);
  EXPECT_EQ(sought[0]["start_ns"].Int(), 2000000000);
  EXPECT_TRUE(sought[0]["sync"].Bool());
  // Beyond the end, nothing is left to deliver.
  for (const Json& line : FramesJson(file, {"--seek", "60000000000", "--summary"})) {
    EXPECT_EQ(line["frames"].Int(), 0);
    EXPECT_TRUE(line["first_start_ns"].IsNull());
    EXPECT_TRUE(line["last_start_ns"].IsNull());
  }
}

}  // namespace
}  // namespace tooltest
