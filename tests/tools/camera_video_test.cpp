// The video that cameras and editors write, made with ffmpeg at test time:
// with the extensions on each track is served with the codec identifier and
// FOURCC its decoders know and every frame holds the bytes ffprobe reads;
// with --strict the track is dropped.
#include <gtest/gtest.h>

#include "tests/tools/tool_json.h"

namespace tooltest {
namespace {

// The FOURCC property of `text`: its first character in the lowest byte.
int64_t WindowsFourCC(const std::string& text) {
  int64_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(text[i]);
  return value;
}

std::string ProbedTag(const std::string& file) {
  const RunResult run = RunProgram("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "stream=codec_tag_string", "-of", "csv=p=0", file});
  return run.out.substr(0, run.out.find_first_of(",\n"));  // stream side data follows a comma
}

struct Case {
  const char* type;     // the sample entry ffmpeg writes
  const char* options;  // ffmpeg's input size and output options
  const char* codecId;
  const char* fourcc;   // null: no FOURCC
};

const Case kCases[] = {
    {"jpeg", "-s 64x48 -c:v mjpeg", "V_FOURCC", "MJPG"},
    {"mjpa", "-s 64x48 -c:v mjpeg -tag:v mjpa", "V_FOURCC", "MJPG"},
    {"apco", "-s 64x48 -c:v prores_ks -profile:v 0", "V_FOURCC", "apco"},
    {"apcs", "-s 64x48 -c:v prores_ks -profile:v 1", "V_FOURCC", "apcs"},
    {"apcn", "-s 64x48 -c:v prores_ks -profile:v 2", "V_FOURCC", "apcn"},
    {"apch", "-s 64x48 -c:v prores_ks -profile:v 3", "V_FOURCC", "apch"},
    {"ap4h", "-s 64x48 -c:v prores_ks -profile:v 4", "V_FOURCC", "ap4h"},
    {"ap4x", "-s 64x48 -c:v prores_ks -profile:v 5", "V_FOURCC", "ap4x"},
    {"AVdn", "-s 1920x1080 -c:v dnxhd -b:v 36M -pix_fmt yuv422p", "V_FOURCC", "AVdn"},
    {"AVdh", "-s 256x144 -c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p", "V_FOURCC", "AVdh"},
    {"png ", "-s 64x48 -c:v png", "V_FOURCC", "MPNG"},
    {"mjp2", "-s 64x48 -c:v jpeg2000", "V_FOURCC", "mjp2"},
    {"rle ", "-s 64x48 -c:v qtrle", "V_FOURCC", "rle "},
    {"h263", "-s 176x144 -c:v h263", "V_FOURCC", "H263"},
    {"raw ", "-s 64x48 -c:v rawvideo -pix_fmt rgb24", "V_FOURCC", "raw "},
    {"2vuy", "-s 64x48 -c:v rawvideo -pix_fmt uyvy422", "V_FOURCC", "UYVY"},
    {"yuv2", "-s 64x48 -c:v rawvideo -pix_fmt yuyv422 -tag:v yuv2", "V_FOURCC", "yuv2"},
    {"v210", "-s 64x48 -c:v v210", "V_FOURCC", "v210"},
    {"m2v1", "-s 64x48 -c:v mpeg2video", "V_MPEG2", nullptr},
    {"xdv7", "-s 1440x1080 -r 25 -c:v mpeg2video -pix_fmt yuv420p -b:v 25M", "V_MPEG2", nullptr},
};

TEST(ToolCameraVideo, EveryFrameIsThePacketFfprobeReadsAndStrictDropsTheTrack) {
  if (!ProgramInstalled("ffmpeg") || !ProgramInstalled("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir folder;
  ASSERT_TRUE(folder.Made());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    const std::string file = folder.Path("out.mov");
    ASSERT_TRUE(mp4test::RunShell("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=rate=10 " + std::string(c.options) +
                                  " -frames:v 3 " + mp4test::QuotedShellPath(file) + " 2>&1"));
    ASSERT_EQ(ProbedTag(file), c.type) << "ffmpeg wrote another entry type";

    const Json info = InfoJson(file);
    ASSERT_EQ(info["result"].Str(), "S_OK");
    ASSERT_EQ(info["tracks"].Size(), 1u);
    const Json& properties = info["tracks"][0]["properties"];
    EXPECT_EQ(properties["CodecID"].Str(), c.codecId);
    EXPECT_EQ(properties["CodecPrivate"].Str(), "");
    if (c.fourcc) {
      EXPECT_EQ(properties["FOURCC"].Int(), WindowsFourCC(c.fourcc));
    } else {
      EXPECT_FALSE(properties.Has("FOURCC"));
    }

    const Packets packets = ProbePackets(file, "v:0");
    EXPECT_EQ(packets.md5s.size(), 3u);
    EXPECT_EQ(TrackMd5s(FramesJson(file), 0), packets.md5s);

    const Json strict = InfoJson(file, {"--strict"}, 1);
    EXPECT_EQ(strict["result"].Str(), "E_FAIL");
  }
}

}  // namespace
}  // namespace tooltest
