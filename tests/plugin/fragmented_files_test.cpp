// Fragmented files made by ffmpeg, read through the parser object with the
// extensions on: every frame of every track carries the bytes, the time and
// the sync mark that ffprobe reads for the same stream. Skipped when ffmpeg
// or ffprobe is not installed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/oleauto.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/external_programs.h"
#include "tests/support/media_files.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The standard output of a shell command; empty when it failed.
std::string CommandOutput(const std::string& command) {
  std::string out;
  return RunShell(command + " 2>/dev/null", &out) ? out : std::string();
}

// The "key=value|key=value" lines of ffprobe's compact output.
std::vector<std::map<std::string, std::string>> CompactLines(const std::string& text) {
  std::vector<std::map<std::string, std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::map<std::string, std::string> fields;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, '|');) {
      const size_t equals = part.find('=');
      if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
    }
    lines.push_back(fields);
  }
  return lines;
}

// One packet as ffprobe reads it, its time in nanoseconds.
struct Packet {
  double start = 0;
  bool key = false;
  uint32_t size = 0;
  std::string crc;
};

// Every stream's packets in the order ffprobe reads them, which is decode
// order within a stream.
std::map<int, std::vector<Packet>> ProbePackets(const std::string& path) {
  std::map<int, double> nsPerUnit;
  for (auto& stream : CompactLines(CommandOutput("ffprobe -v error -show_entries stream=index,time_base -of compact=p=0 " + QuotedShellPath(path) + ""))) {
    const std::string& base = stream["time_base"];
    const size_t slash = base.find('/');
    nsPerUnit[std::stoi(stream["index"])] = 1e9 * std::stod(base.substr(0, slash)) / std::stod(base.substr(slash + 1));
  }
  std::map<int, std::vector<Packet>> packets;
  for (auto& fields : CompactLines(CommandOutput("ffprobe -v error -show_entries packet=stream_index,pts,size,flags,data_hash "
                                                 "-show_data_hash CRC32 -of compact=p=0 " + QuotedShellPath(path) + ""))) {
    const int stream = std::stoi(fields["stream_index"]);
    Packet packet;
    packet.start = std::stod(fields["pts"]) * nsPerUnit[stream];
    packet.key = !fields["flags"].empty() && fields["flags"][0] == 'K';
    packet.size = static_cast<uint32_t>(std::stoul(fields["size"]));
    packet.crc = fields["data_hash"].substr(fields["data_hash"].find(':') + 1);
    packets[stream].push_back(packet);
  }
  return packets;
}

std::string Crc32Hex(const Bytes& payload) {
  char text[9];
  std::snprintf(text, sizeof(text), "%08lx", crc32(0L, payload.data(), static_cast<uInt>(payload.size())));
  return text;
}

// Checks our frames of one track against ffprobe's packets of its stream,
// one by one; frames start at 0 at the earliest.
void ExpectSamePackets(const std::vector<DeliveredFrame>& frames, const std::vector<Packet>& packets) {
  ASSERT_EQ(frames.size(), packets.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    ASSERT_EQ(frames[i].payload.size(), packets[i].size);
    EXPECT_EQ(Crc32Hex(frames[i].payload), packets[i].crc);
    EXPECT_NEAR(static_cast<double>(frames[i].start), packets[i].start < 0 ? 0 : packets[i].start, 1.0);
    EXPECT_EQ(frames[i].sync, packets[i].key);
  }
}

std::map<uint32_t, std::vector<DeliveredFrame>> ByTrack(const std::vector<DeliveredFrame>& frames) {
  std::map<uint32_t, std::vector<DeliveredFrame>> tracks;
  for (const DeliveredFrame& frame : frames) tracks[frame.track].push_back(frame);
  return tracks;
}

struct Variant {
  const char* name;
  const char* muxing;     // the ffmpeg options that make the file
  bool movieHasSamples;  // the moov describes the first fragment's samples itself
};

const Variant kVariants[] = {
    {"base_data_offset", "-movflags frag_keyframe+empty_moov", false},
    {"dash", "-movflags +dash", false},
    {"moov_samples", "-f mp4 -movflags +frag_keyframe+default_base_moof", true},
    {"traf_after_traf", "-movflags frag_keyframe+empty_moov+omit_tfhd_offset", false},
};

// H.264 with B-frames and AAC, four seconds, muxed each way when a test first
// needs it, into a folder removed after the suite.
class FragmentedFilesTest : public ParserTest, public ::testing::WithParamInterface<Variant> {
 protected:
  static void SetUpTestSuite() {
    if (!ProgramInstalled("ffmpeg") || !ProgramInstalled("ffprobe")) return;
    folder_ = new ScratchFolder();
    if (!folder_->Made()) TearDownTestSuite();
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    if (!folder_) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    path_ = folder_->Path(std::string(GetParam().name) + ".mp4");
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=4 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=4 "
        "-c:v libx264 -g 25 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k " +
        std::string(GetParam().muxing) + " " + QuotedShellPath(path_) + " >/dev/null 2>&1";
    if (!std::filesystem::exists(path_) && !RunShell(command)) std::filesystem::remove(path_);
    file_ = ReadWholeFile(path_);
    if (file_.empty()) GTEST_SKIP() << "ffmpeg could not make " << path_;
  }

  static ScratchFolder* folder_;
  std::string path_;
  Bytes file_;
};

ScratchFolder* FragmentedFilesTest::folder_ = nullptr;

TEST_P(FragmentedFilesTest, EveryFrameIsThePacketFfprobeReads) {
  ASSERT_EQ(SetExtensions(true), S_OK);
  ASSERT_EQ(Open(file_), S_OK);
  EXPECT_THAT(Messages(), IsEmpty());
  const std::map<int, std::vector<Packet>> packets = ProbePackets(path_);
  const std::map<uint32_t, std::vector<DeliveredFrame>> tracks = ByTrack(ReadAll());
  ASSERT_EQ(packets.size(), 2u);
  ASSERT_EQ(tracks.size(), packets.size());
  for (const auto& [stream, streamPackets] : packets) {
    SCOPED_TRACE("track " + std::to_string(stream));
    ExpectSamePackets(tracks.at(static_cast<uint32_t>(stream)), streamPackets);
  }
  // The duration covers the fragments: the audio ends last, after 4 s.
  const double probed = std::stod(CommandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + QuotedShellPath(path_) + ""));
  EXPECT_NEAR(static_cast<double>(ReadUInt64(WIDE("Duration"))), probed * 1e9, 1e6);
}

TEST_P(FragmentedFilesTest, SeekingLandsOnTheKeyFrameBeforeTheTime) {
  ASSERT_EQ(SetExtensions(true), S_OK);
  ASSERT_EQ(Open(file_), S_OK);
  const std::vector<Packet> video = ProbePackets(path_).at(0);
  ASSERT_EQ(parser->SeekTo(2500000000), S_OK);
  std::vector<DeliveredFrame> frames = ReadAll();
  const std::map<uint32_t, std::vector<DeliveredFrame>> tracks = ByTrack(frames);
  ASSERT_TRUE(tracks.count(0));
  // The video restarts at the last key frame at or before the time.
  const DeliveredFrame& first = tracks.at(0).front();
  size_t key = 0;
  for (size_t i = 0; i < video.size(); ++i)
    if (video[i].key && video[i].start <= 2.5e9) key = i;
  EXPECT_TRUE(first.sync);
  EXPECT_NEAR(static_cast<double>(first.start), video[key].start, 1.0);
  EXPECT_EQ(Crc32Hex(first.payload), video[key].crc);
  EXPECT_EQ(tracks.at(0).size(), video.size() - key);
}

TEST_P(FragmentedFilesTest, WithoutTheExtensionsOnlyTheMoviesOwnSamplesAreRead) {
  ASSERT_EQ(SetExtensions(false), S_OK);
  const HRESULT opened = Open(file_);
  if (!GetParam().movieHasSamples) {
    EXPECT_EQ(opened, E_FAIL);
    EXPECT_THAT(Messages(), ElementsAre("MP4: no supported tracks found."));
    return;
  }
  ASSERT_EQ(opened, S_OK);
  const std::map<int, std::vector<Packet>> packets = ProbePackets(path_);
  const std::map<uint32_t, std::vector<DeliveredFrame>> tracks = ByTrack(ReadAll());
  // The first second of video (one fragment) and the audio beside it.
  ASSERT_EQ(tracks.size(), 2u);
  for (const auto& [track, frames] : tracks) {
    SCOPED_TRACE("track " + std::to_string(track));
    const std::vector<Packet>& all = packets.at(static_cast<int>(track));
    ASSERT_LT(frames.size(), all.size());
    ExpectSamePackets(frames, std::vector<Packet>(all.begin(), all.begin() + static_cast<long>(frames.size())));
  }
  EXPECT_EQ(tracks.at(0).size(), 25u);
}

INSTANTIATE_TEST_SUITE_P(Muxings, FragmentedFilesTest, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mp4test
