// Files made with ffmpeg at test time, read by ostrel-mp4 info: the track's
// "Video.Rotation" against the display matrix ffprobe reports, and the
// movie's "Title" against ffprobe's title tag, in MP4 (an iTunes item list)
// and MOV (a QuickTime text item). With --strict neither is answered.
#include <gtest/gtest.h>

#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

std::string Probe(const std::string& file, const std::string& entries) {
  const RunResult run = RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", entries,
                                               "-of", "default=noprint_wrappers=1:nokey=1", file});
  return run.out.substr(0, run.out.find('\n'));
}

class ToolMadeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramInstalled("ffmpeg") || !ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(folder_.Made());
    base_ = folder_.Path("base.mp4");
    ASSERT_TRUE(mp4test::RunShell("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 2 "
                                  "-c:v mpeg4 " + mp4test::QuotedShellPath(base_) + " 2>&1"));
  }
  // The base file copied into `name` with more ffmpeg output options.
  std::string Remux(const std::string& name, const std::string& options) {
    const std::string file = folder_.Path(name);
    EXPECT_TRUE(mp4test::RunShell("ffmpeg -nostdin -y -v error -i " + mp4test::QuotedShellPath(base_) + " -c copy " + options + " " + mp4test::QuotedShellPath(file) + " 2>&1"));
    return file;
  }

 private:
  ScratchDir folder_;
  std::string base_;
};

TEST_F(ToolMadeFileTest, RotationIsTheClockwiseQuarterTurnOfTheDisplayMatrix) {
  for (const int rotate : {0, 90, 180, 270, 45}) {
    SCOPED_TRACE(rotate);
    const std::string file = Remux("rotated.mp4", "-metadata:s:v rotate=" + std::to_string(rotate));
    // ffprobe gives the matrix's turn counterclockwise, in (-180, 180].
    const std::string probed = Probe(file, "stream_side_data=rotation");
    const int counterclockwise = probed.empty() ? 0 : std::stoi(probed);
    const int clockwise = ((-counterclockwise) % 360 + 360) % 360;

    const Json info = InfoJson(file);
    const Json& properties = info["tracks"][0]["properties"];
    if (clockwise % 90 == 0 && clockwise != 0) {
      EXPECT_EQ(properties["Video.Rotation"].Int(), clockwise);
    } else {
      EXPECT_FALSE(properties.Has("Video.Rotation"));
    }
    EXPECT_EQ(properties["Video.PixelWidth"].Int(), 64);
    const Json strict = InfoJson(file, {"--strict"});
    EXPECT_FALSE(strict["tracks"][0]["properties"].Has("Video.Rotation"));
  }
}

TEST_F(ToolMadeFileTest, TitleComesFromTheItemListOrTheQuickTimeItem) {
  const std::string title = "T\xC3\xAFtle \xE2\x82\xAC 1";
  for (const char* extension : {"mp4", "mov"}) {
    SCOPED_TRACE(extension);
    const std::string file = Remux(std::string("titled.") + extension, "-metadata title='" + title + "'");
    const RunResult probe = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format_tags=title", "-of",
                                                   "default=noprint_wrappers=1:nokey=1", file});
    ASSERT_EQ(probe.out, title + "\n");
    const Json info = InfoJson(file);
    EXPECT_EQ(info["title"].Str(), title);
    EXPECT_EQ(info.Keys()[3], "title");  // beside "duration_ns"
    EXPECT_TRUE(InfoJson(file, {"--strict"})["title"].IsNull());

    const std::string untitled = Remux(std::string("untitled.") + extension, "");
    const Json untitledInfo = InfoJson(untitled);
    EXPECT_TRUE(untitledInfo.Has("title"));
    EXPECT_TRUE(untitledInfo["title"].IsNull());
  }
}

}  // namespace
}  // namespace tooltest
