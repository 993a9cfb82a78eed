// Uncompressed audio whose stored samples are packets of many frames, as
// GStreamer writes it: every byte is delivered, cut into blocks of whole
// frames whose times follow the frames, with the setting on and off alike.
// Where ffmpeg is installed, the bytes are checked against what it reads.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codec/ffmpeg_probe.h"
#include "tests/codec/opened_track.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

struct PacketCase {
  const char* name;
  Bytes entry;
  uint32_t rate;
  uint32_t bytesPerFrame;
  std::vector<uint32_t> sampleSizes;
  uint32_t sampleDelta;       // media units, at a timescale of `rate`
  uint32_t samplesPerChunk;   // 0: one chunk
  std::vector<uint32_t> blockSizes;
};

// Bytes no two nearby positions share, so that a misplaced block shows.
Bytes Payload(size_t length, uint32_t seed) {
  Bytes bytes(length);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::vector<uint32_t> Repeat(size_t count, uint32_t value) { return std::vector<uint32_t>(count, value); }

const PacketCase kCases[] = {
    // GStreamer's mu-law: 10 samples of 800 bytes, each 800 frames long; the
    // entry's sample size says 16 bits.
    {"ulaw packets, one chunk", SoundSampleEntry("ulaw", 1, 16, 8000), 8000, 1, Repeat(10, 800), 800, 0, {8000}},
    {"ulaw packets, chunks of 4", SoundSampleEntry("ulaw", 1, 16, 8000), 8000, 1, Repeat(10, 800), 800, 4,
     {3200, 3200, 1600}},
    // stsz 10 x 17640, stts 10 x 4410: one second of 16-bit stereo.
    {"sowt packets", SoundSampleEntry("sowt", 2, 16, 44100), 44100, 4, Repeat(10, 17640), 4410, 0,
     {32768, 32768, 32768, 32768, 32768, 12560}},
    // Packets of different sizes, with a part frame at a chunk's end that
    // is not delivered.
    {"sowt packets of mixed sizes", SoundSampleEntry("sowt", 2, 16, 48000), 48000, 4, {4000, 402, 12000}, 1000, 2,
     {4400, 12000}},
    // One frame per sample: blocks as before, nothing changes.
    {"sowt frames", SoundSampleEntry("sowt", 2, 16, 48000), 48000, 4, Repeat(9000, 4), 1, 0, {32768, 3232}},
};

MovieFile MakeMovie(const PacketCase& c) {
  TrackSpec sound;
  sound.handler = "soun";
  sound.timescale = c.rate;
  sound.sampleEntries = {c.entry};
  for (size_t i = 0; i < c.sampleSizes.size(); ++i)
    sound.samples.push_back(Payload(c.sampleSizes[i], static_cast<uint32_t>(i)));
  sound.sampleDelta = c.sampleDelta;
  sound.samplesPerChunk = c.samplesPerChunk;
  MovieSpec movie;
  movie.tracks = {sound};
  return BuildMovieFile(movie);
}

// The bytes of each chunk cut to whole frames, in file order.
Bytes DeliverableBytes(const PacketCase& c) {
  Bytes all;
  Bytes chunk;
  const size_t perChunk = c.samplesPerChunk ? c.samplesPerChunk : c.sampleSizes.size();
  for (size_t i = 0; i < c.sampleSizes.size(); ++i) {
    Append(chunk, Payload(c.sampleSizes[i], static_cast<uint32_t>(i)));
    if ((i + 1) % perChunk != 0 && i + 1 != c.sampleSizes.size()) continue;
    chunk.resize(chunk.size() / c.bytesPerFrame * c.bytesPerFrame);
    Append(all, chunk);
    chunk.clear();
  }
  return all;
}

// What ffmpeg reads of the file's audio stream, copied as stored.
bool FfmpegPayload(const Bytes& file, Bytes& payload) {
  ScratchFolder folder;
  const std::string path = folder.Path("packets.mov");
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !written) return false;
  std::string data;
  if (!RunShell("ffmpeg -nostdin -v error -i " + QuotedShellPath(path) + " -map 0:a -c copy -f data -", &data)) return false;
  payload.assign(data.begin(), data.end());
  return true;
}

TEST(PacketPcm, EveryByteIsDeliveredInBlocksOfWholeFrames) {
  for (const PacketCase& c : kCases) {
    for (bool extensions : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (extensions ? ", extensions on" : ", extensions off"));
      const MovieFile movie = MakeMovie(c);
      const OpenedTrack facts = OpenAndRead(movie.bytes, extensions, FourCC("soun"));
      ASSERT_EQ(facts.open, S_OK);
      std::vector<uint32_t> sizes;
      Bytes delivered;
      uint64_t frames = 0;
      for (size_t i = 0; i < facts.payloads.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "block " << i);
        sizes.push_back(static_cast<uint32_t>(facts.payloads[i].size()));
        // Times in nanoseconds from the frames before the block (the stop is the
        // start plus the truncated duration).
        const uint64_t blockFrames = facts.payloads[i].size() / c.bytesPerFrame;
        EXPECT_NEAR(facts.headers[i].start, static_cast<int64_t>(frames * 1000000000 / c.rate), 1);
        EXPECT_NEAR(facts.headers[i].stop, static_cast<int64_t>((frames + blockFrames) * 1000000000 / c.rate), 1);
        frames += blockFrames;
        Append(delivered, facts.payloads[i]);
      }
      EXPECT_EQ(sizes, c.blockSizes);
      EXPECT_TRUE(delivered == DeliverableBytes(c)) << delivered.size() << " bytes delivered";
    }
  }
}

TEST(PacketPcm, TheBytesAreThoseFfmpegReads) {
  if (!FfprobeInstalled()) GTEST_SKIP() << "ffmpeg is not installed";
  for (const PacketCase& c : kCases) {
    SCOPED_TRACE(c.name);
    uint64_t stored = 0;
    for (uint32_t size : c.sampleSizes) stored += size;
    if (DeliverableBytes(c).size() != stored) continue;  // a part frame, which ffmpeg keeps
    const MovieFile movie = MakeMovie(c);
    Bytes theirs;
    ASSERT_TRUE(FfmpegPayload(movie.bytes, theirs));
    const OpenedTrack facts = OpenAndRead(movie.bytes, false, FourCC("soun"));
    Bytes ours;
    for (const Bytes& payload : facts.payloads) Append(ours, payload);
    EXPECT_TRUE(ours == theirs) << ours.size() << " bytes delivered, ffmpeg reads " << theirs.size();
  }
}

}  // namespace
}  // namespace mp4test
