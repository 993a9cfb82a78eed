// Today's codecs end to end: files made with ffmpeg at test time (and the
// shared real files of that kind), opened through the parser object with
// "Extensions" on. Every track must carry the codec identifier and private
// data the peer demuxer reads, and every frame the bytes and times ffprobe
// reports for the same stream. With the setting off the same files open as
// before: their tracks are dropped.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleauto.h"
#include "plugin/mp4_parser.h"
#include "plugin/parser_factory.h"
#include "tests/codec/codec_fixture.h"
#include "tests/codec/ffmpeg_probe.h"
#include "tests/codec/opened_track.h"
#include "tests/support/media_files.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

// How "CodecPrivate" relates to what ffmpeg keeps as the stream's extradata.
enum class PrivateData {
  kNone,       // no private data
  kExtradata,  // the same bytes (hvcC, av1C, avcC payloads; ffmpeg's own OpusHead)
  kFlac,       // "fLaC", a block header, then ffmpeg's 34-byte STREAMINFO
  kAlac,       // the 24 bytes after the 12-byte header of ffmpeg's "alac" atom
};

int64_t ToNs(int64_t units, uint64_t timeBase) {
  return static_cast<int64_t>(static_cast<double>(units) * 1e9 / static_cast<double>(timeBase));
}

// Times agree within one unit of the stream's time base: an edit given in
// movie units lands on a media unit by truncation here, by rounding in ffmpeg.
double Tolerance(const ProbedStream& stream) { return 1000 + 1e9 / static_cast<double>(stream.timeBase); }

// Each frame is the packet ffprobe reads at the same place, at its time
// (the host gets 0 for times before the start). The last frame lasts its
// time-to-sample delta, which ffmpeg shortens to where the edit ends.
void ExpectFramesArePackets(const OpenedTrack& facts, const ProbedStream& stream) {
  ASSERT_EQ(facts.payloads.size(), stream.packets.size());
  const double tolerance = Tolerance(stream);
  for (size_t i = 0; i < stream.packets.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const ProbedPacket& packet = stream.packets[i];
    EXPECT_TRUE(facts.payloads[i] == packet.data) << facts.payloads[i].size() << " bytes, " << packet.data.size()
                                                  << " in the packet";
    const int64_t start = std::max<int64_t>(0, ToNs(packet.pts, stream.timeBase));
    EXPECT_NEAR(facts.headers[i].start, start, tolerance);
    const int64_t duration = facts.headers[i].stop - facts.headers[i].start;
    if (i + 1 == stream.packets.size()) {
      EXPECT_GE(duration, ToNs(packet.duration, stream.timeBase) - tolerance);
    } else {
      EXPECT_NEAR(duration, ToNs(packet.duration, stream.timeBase), tolerance);
    }
  }
}

// Uncompressed audio comes in blocks of whole frames, at most 8192, holding
// the stream's bytes in order; each block starts at the frames before it.
// The stream's bytes as frame reading rewrites them: big-endian floats to
// little-endian, signed bytes to unsigned.
Bytes Rewritten(Bytes bytes, PcmRewrite rewrite) {
  const size_t width = rewrite == PcmRewrite::kSwap32 ? 4 : rewrite == PcmRewrite::kSwap64 ? 8 : 0;
  if (width) {
    for (size_t i = 0; i + width <= bytes.size(); i += width)
      for (size_t k = 0; k < width / 2; ++k) std::swap(bytes[i + k], bytes[i + width - 1 - k]);
  }
  if (rewrite == PcmRewrite::kSignedBytes) {
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(static_cast<int8_t>(byte) + 128);
  }
  return bytes;
}

void ExpectBlocksHoldTheStream(const OpenedTrack& facts, const ProbedStream& stream, uint32_t bytesPerFrame,
                               PcmRewrite rewrite) {
  ASSERT_GT(bytesPerFrame, 0u);
  Bytes ours;
  Bytes theirs;
  for (const ProbedPacket& packet : stream.packets) Append(theirs, packet.data);
  theirs = Rewritten(theirs, rewrite);
  const double first = static_cast<double>(ToNs(stream.packets[0].pts, stream.timeBase));
  uint64_t frames = 0;
  for (size_t i = 0; i < facts.payloads.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "block " << i);
    const uint64_t size = facts.payloads[i].size();
    EXPECT_EQ(size % bytesPerFrame, 0u);
    EXPECT_LE(size / bytesPerFrame, 8192u);
    EXPECT_NEAR(facts.headers[i].start, first + static_cast<double>(frames) * 1e9 / facts.rate, Tolerance(stream));
    frames += size / bytesPerFrame;
    Append(ours, facts.payloads[i]);
  }
  EXPECT_TRUE(ours == theirs) << ours.size() << " bytes delivered, " << theirs.size() << " in the stream";
}

void ExpectPrivateData(const OpenedTrack& facts, const ProbedStream& stream, PrivateData kind) {
  const Bytes& ours = facts.codecPrivate;
  const Bytes& extradata = stream.extradata;
  switch (kind) {
    case PrivateData::kNone:
      EXPECT_TRUE(ours.empty());
      break;
    case PrivateData::kExtradata:
      EXPECT_FALSE(ours.empty());
      EXPECT_EQ(ours, extradata);
      break;
    case PrivateData::kFlac:
      ASSERT_GE(ours.size(), 42u);
      EXPECT_EQ(Bytes(ours.begin(), ours.begin() + 4), Text("fLaC"));
      EXPECT_EQ(ours[4] & 0x7F, 0);  // STREAMINFO first
      EXPECT_EQ(Bytes(ours.begin() + 8, ours.begin() + 42), extradata);
      break;
    case PrivateData::kAlac:
      ASSERT_EQ(extradata.size(), 36u);
      EXPECT_EQ(ours, Bytes(extradata.begin() + 12, extradata.end()));
      break;
  }
}

constexpr PcmRewrite kNone = PcmRewrite::kNone;
constexpr PcmRewrite kSwap32 = PcmRewrite::kSwap32;
constexpr PcmRewrite kSwap64 = PcmRewrite::kSwap64;

struct Expected {
  const char* codecId;
  PrivateData privateData;
  uint32_t bitDepth;       // 0: not checked
  uint32_t bytesPerFrame;  // uncompressed audio: its frames come in blocks; 0: one frame per packet
  PcmRewrite rewrite = PcmRewrite::kNone;  // of uncompressed frames
  uint32_t fourcc = 0;                     // 0: the track has no "FOURCC"
};

// Opens `path` both ways and checks the track of `handlerType` against the
// stream ffprobe finds with `selector`.
void CheckFile(const std::string& path, const std::string& selector, uint32_t handlerType,
               const Expected& expected, bool onlyTrack) {
  ProbedStream stream;
  ASSERT_TRUE(ProbeStream(path, selector, stream));
  const Bytes file = ReadWholeFile(path);

  const OpenedTrack facts = OpenAndRead(file, true, handlerType);
  ASSERT_EQ(facts.open, S_OK);
  EXPECT_TRUE(facts.messages.empty());
  EXPECT_EQ(facts.codecId, expected.codecId);
  ExpectPrivateData(facts, stream, expected.privateData);
  EXPECT_EQ(facts.fourcc, expected.fourcc);
  if (expected.bitDepth) {
    EXPECT_EQ(facts.bitDepth, expected.bitDepth);
  }
  if (expected.bytesPerFrame) {
    ExpectBlocksHoldTheStream(facts, stream, expected.bytesPerFrame, expected.rewrite);
  } else {
    ExpectFramesArePackets(facts, stream);
  }

  // As specified, the track is not served.
  const OpenedTrack strict = OpenAndRead(file, false, handlerType);
  if (onlyTrack) {
    EXPECT_EQ(strict.open, E_FAIL);
    EXPECT_EQ(strict.messages, std::vector<std::string>{"MP4: no supported tracks found."});
  } else {
    ASSERT_EQ(strict.open, S_OK);
    EXPECT_NE(strict.codecId, expected.codecId);
  }
}

struct MadeFile {
  const char* name;
  const char* encoder;    // the case is left out when ffmpeg does not offer it
  bool video;             // the lavfi source: a test pattern, else a sine
  const char* options;    // ffmpeg's output options
  const char* extension;  // of the output file
  Expected expected;
};

const MadeFile kMadeFiles[] = {
    {"hvc1", "libx265", true, "-c:v libx265 -tag:v hvc1 -x265-params log-level=error", "mp4",
     {"V_MPEGH/ISO/HEVC", PrivateData::kExtradata, 0, 0}},
    {"hev1", "libx265", true, "-c:v libx265 -x265-params log-level=error", "mp4",
     {"V_MPEGH/ISO/HEVC", PrivateData::kExtradata, 0, 0}},
    {"av01 (aom)", "libaom-av1", true, "-c:v libaom-av1 -cpu-used 8", "mp4", {"V_AV1", PrivateData::kExtradata, 0, 0}},
    {"av01 (svt)", "libsvtav1", true, "-c:v libsvtav1 -preset 12", "mp4", {"V_AV1", PrivateData::kExtradata, 0, 0}},
    {"vp09", "libvpx-vp9", true, "-c:v libvpx-vp9 -deadline realtime", "mp4", {"V_VP9", PrivateData::kNone, 0, 0}},
    {"avc3", "libx264", true, "-c:v libx264 -tag:v avc3", "mp4", {"V_MPEG4/ISO/AVC", PrivateData::kExtradata, 0, 0}},
    {"ec-3", "eac3", false, "-c:a eac3", "mp4", {"A_EAC3", PrivateData::kNone, 0, 0}},
    {"Opus", "libopus", false, "-c:a libopus", "mp4", {"A_OPUS", PrivateData::kExtradata, 0, 0}},
    {"fLaC", "flac", false, "-c:a flac -strict -2", "mp4", {"A_FLAC", PrivateData::kFlac, 16, 0}},
    {"alac in MP4", "alac", false, "-c:a alac", "mp4", {"A_ALAC", PrivateData::kAlac, 16, 0}},
    {"alac in MOV", "alac", false, "-c:a alac", "mov", {"A_ALAC", PrivateData::kAlac, 16, 0}},
    {"mp4a 0x69", "libmp3lame", false, "-ar 22050 -c:a libmp3lame", "mp4", {"A_MPEG/L3", PrivateData::kNone, 0, 0}},
    {"mp4a 0xA9", "dca", false, "-c:a dca -strict -2", "mp4", {"A_DTS", PrivateData::kNone, 0, 0}},
    {"twos", "pcm_s16be", false, "-c:a pcm_s16be", "mov", {"A_PCM/INT/BIG", PrivateData::kNone, 16, 2}},
    {"in24", "pcm_s24be", false, "-c:a pcm_s24be", "mov", {"A_PCM/INT/BIG", PrivateData::kNone, 24, 3}},
    {"in24 little", "pcm_s24le", false, "-c:a pcm_s24le", "mov", {"A_PCM/INT/LIT", PrivateData::kNone, 24, 3}},
    {"in32 little", "pcm_s32le", false, "-c:a pcm_s32le", "mov", {"A_PCM/INT/LIT", PrivateData::kNone, 32, 4}},
    {"fl32", "pcm_f32be", false, "-c:a pcm_f32be", "mov", {"A_PCM/FLOAT/IEEE", PrivateData::kNone, 32, 4, kSwap32}},
    {"fl32 little", "pcm_f32le", false, "-c:a pcm_f32le", "mov", {"A_PCM/FLOAT/IEEE", PrivateData::kNone, 32, 4}},
    {"fl64", "pcm_f64be", false, "-c:a pcm_f64be", "mov", {"A_PCM/FLOAT/IEEE", PrivateData::kNone, 64, 8, kSwap64}},
    // Above 65535 Hz ffmpeg writes "lpcm" with a version 2 sound description.
    {"lpcm", "pcm_s24le", false, "-ar 96000 -ac 2 -c:a pcm_s24le", "mov", {"A_PCM/INT/LIT", PrivateData::kNone, 24, 6}},
    {"lpcm float", "pcm_f32be", false, "-ar 96000 -ac 2 -c:a pcm_f32be", "mov",
     {"A_PCM/FLOAT/IEEE", PrivateData::kNone, 32, 8, kSwap32}},
    {"alaw", "pcm_alaw", false, "-ar 8000 -ac 2 -c:a pcm_alaw", "mov", {"A_ACM", PrivateData::kNone, 8, 2, kNone, 6}},
    {".mp3", "libmp3lame", false, "-c:a libmp3lame", "mov", {"A_MPEG/L3", PrivateData::kNone, 0, 0}},
    {".mp2", "mp2", false, "-c:a mp2", "mov", {"A_MPEG/L2", PrivateData::kNone, 0, 0}},
};

TEST(ExtensionMedia, FilesMadeWithFfmpegOpenWithTheCodecsOfThePeerDemuxer) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Made());
  size_t made = 0;
  for (const MadeFile& c : kMadeFiles) {
    SCOPED_TRACE(c.name);
    if (!FfmpegHasEncoder(c.encoder)) continue;
    const std::string source = c.video ? "-f lavfi -i testsrc=size=64x64:rate=10:duration=1"
                                       : "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5";
    const std::string output = folder.Path(std::string("out.") + c.extension);
    ASSERT_TRUE(RunShell("ffmpeg -nostdin -y -v error " + source + " " + c.options + " " + QuotedShellPath(output) + " 2>&1"));
    CheckFile(output, c.video ? "v:0" : "a:0", c.video ? FourCC("vide") : FourCC("soun"), c.expected, true);
    ++made;
  }
  if (made == 0) GTEST_SKIP() << "ffmpeg and ffprobe with these encoders are not installed";
}

TEST(ExtensionMedia, SignedBytePcmIsServedUnsignedOnlyWithTheExtensions) {
  // ffmpeg writes signed 8-bit PCM as "sowt", a type the base system serves
  // with its bytes as stored.
  if (!FfmpegHasEncoder("pcm_s8")) GTEST_SKIP() << "ffmpeg with pcm_s8 is not installed";
  ScratchFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path("s8.mov");
  ASSERT_TRUE(RunShell("ffmpeg -nostdin -y -v error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5"
                       " -c:a pcm_s8 " + QuotedShellPath(path) + " 2>&1"));
  ProbedStream stream;
  ASSERT_TRUE(ProbeStream(path, "a:0", stream));
  const Bytes file = ReadWholeFile(path);
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "extensions on" : "extensions off");
    const OpenedTrack facts = OpenAndRead(file, extensions, FourCC("soun"));
    ASSERT_EQ(facts.open, S_OK);
    EXPECT_EQ(facts.codecId, "A_PCM/INT/LIT");
    EXPECT_EQ(facts.bitDepth, 8u);
    ExpectBlocksHoldTheStream(facts, stream, 1, extensions ? PcmRewrite::kSignedBytes : kNone);
  }
}

TEST(ExtensionMedia, SharedPcmFilesOpenWithTheExtensions) {
  if (!FfprobeInstalled()) GTEST_SKIP() << "ffprobe is not installed";
  struct Case {
    const char* file;
    Expected expected;
    bool onlyTrack;
  };
  const Case cases[] = {
      // wave/enda says little-endian.
      {"in24_sounddesc_v1_wave_frma_enda__fq_in24.mp4", {"A_PCM/INT/LIT", PrivateData::kNone, 24, 6}, true},
      // Version 2, flags 0xC: signed little-endian integers.
      {"lpcm_sounddesc_v2__qt_brand__fq_lpcm.mp4", {"A_PCM/INT/LIT", PrivateData::kNone, 24, 6}, true},
      // Beside an avc1 track, which opens either way.
      {"pcm_twos__qt_brand__avc1__sample_twos_pcm.mp4", {"A_PCM/INT/BIG", PrivateData::kNone, 16, 2}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    REQUIRE_MEDIA_FILE(path, c.file);
    CheckFile(path, "a:0", FourCC("soun"), c.expected, c.onlyTrack);
  }
}

TEST(ExtensionMedia, ATrackWhoseDataIsGoneStillDescribesItsFormat) {
  // The movie box is the whole file: the in24 track (little-endian by its
  // enda box) is described, though none of its frames can be read.
  REQUIRE_MEDIA_FILE(path, "co64_offsets_above_4GiB__moov_only_no_mdat__in24_tmcd__mp4-with-mov-in24-ver.mp4");
  const hostkit::ComPtr<IMediaParser> parser = CreateParser(true);
  ASSERT_TRUE(parser);
  const hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(ReadWholeFile(path));
  const hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
  ASSERT_EQ(parser->Open(source.Get(), 0, nullptr, allocator.Get()), S_OK);
  const Movie& state = static_cast<Mp4Parser*>(parser.Get())->MovieForTesting();
  ASSERT_EQ(state.tracks.Count(), 2u);
  const Mp4Track& sound = state.tracks[1];
  EXPECT_EQ(sound.codecTag, FourCC("sowt"));
  EXPECT_EQ(sound.bitsPerSample, 24u);
  EXPECT_EQ(sound.widthOrChannels, 2u);
  EXPECT_EQ(sound.sampleRateHz, 48000u);
  for (uint32_t size : sound.sampleSizes) EXPECT_EQ(size % 6, 0u);
}

}  // namespace
}  // namespace mp4test
