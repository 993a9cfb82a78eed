// Whole movies built in code: the codec decisions made during the movie walk,
// and the completion steps in their order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

// The values must agree with each other: the number of chunk offsets times samplesPerChunk should
// equal sampleCount, as 1 * 10 = 10 does here. Trak writes a single "stsc" entry, so all chunks
// hold the same number of samples.
struct Tables {
  uint32_t timescale = 1000;
  uint32_t sampleCount = 10;
  uint32_t sampleSize = 100;  // constant size
  uint32_t delta = 100;
  std::vector<uint32_t> chunkOffsets = {4096};
  uint32_t samplesPerChunk = 10;
};

// One track: header, media header, handler, a self-contained data reference
// and a sample table with `entry` as its one sample description.
Bytes Trak(std::string_view handler, const Bytes& entry, const Tables& tables = {}) {
  Bytes offsets = U32(static_cast<uint32_t>(tables.chunkOffsets.size()));
  for (uint32_t offset : tables.chunkOffsets) Append(offsets, U32(offset));
  // In "tkhd", the 60 zeros reach through the sixth matrix value; the last three follow, then the
  // size in 16.16. "stsz" carries no list of sizes, which is valid only while sampleSize is not 0.
  return Box("trak", {
      FullBox("tkhd", 0, 7, {Zeros(60), U32(0), U32(0), U32(0x40000000), U32(640u << 16), U32(480u << 16)}),
      Box("mdia", {
          FullBox("mdhd", 0, 0, {U32(0), U32(0), U32(tables.timescale), U32(1000), U16(0x15C7), U16(0)}),
          FullBox("hdlr", 0, 0, {U32(0), Type(handler), Zeros(12), CString("Handler")}),
          Box("minf", {
              Box("dinf", {FullBox("dref", 0, 0, {U32(1), FullBox("url ", 0, 1, Bytes{})})}),
              Box("stbl", {
                  FullBox("stsd", 0, 0, {U32(1), entry}),
                  FullBox("stts", 0, 0, {U32(1), U32(tables.sampleCount), U32(tables.delta)}),
                  FullBox("stsc", 0, 0, {U32(1), U32(1), U32(tables.samplesPerChunk), U32(1)}),
                  FullBox("stsz", 0, 0, {U32(tables.sampleSize), U32(tables.sampleCount)}),
                  FullBox("stco", 0, 0, offsets),
              }),
          }),
      }),
  });
}

Bytes Movie(std::initializer_list<Bytes> tracks) {
  Bytes movie = FullBox("mvhd", 0, 0, {U32(0), U32(0), U32(1000), U32(1000), Zeros(80)});
  for (const Bytes& track : tracks) Append(movie, track);
  return Box("moov", movie);
}

class CodecMovieTest : public EntryTest {
 protected:
  // Parses `moov`, a whole file of one movie box.
  bool Parse(const Bytes& moov) {
    // The file continues with 1 MiB of zeros, so chunk offsets must stay within that room. The
    // second PCM chunk below runs from 200000 to 280000.
    AttachMovie(moov);
    BoxHeader header;
    if (!ReadBoxHeader(parser.cursor, header)) return false;
    return ParseMovie(parser, PayloadSpan(parser.cursor, header));
  }
  std::vector<uint32_t> CodecTags() const {
    std::vector<uint32_t> tags;
    for (const Mp4Track& track : parser.movie.tracks) tags.push_back(track.codecTag);
    return tags;
  }
};

// Three packets, each behind a 16-bit length: identification (30 bytes), comment (3) and setup
// (2). The 41 bytes in total fit the one-byte lengths of EsdsBox.
Bytes VorbisConfig() {
  return Cat({U16(30), VorbisIdentification(2), U16(3), Bytes{3, 'v', 'o'}, U16(2), Bytes{5, 'v'}});
}

TEST_F(CodecMovieTest, UnsupportedCodecsAreDroppedAndTheOthersKept) {
  // Two chunks of 20000 samples give the 40000 in the table. The size of 1 is only a unit: the
  // entry describes 16-bit stereo, so a frame really takes 4 bytes.
  Tables pcm;
  pcm.timescale = 44100;
  pcm.sampleCount = 40000;
  pcm.sampleSize = 1;
  pcm.delta = 1;
  pcm.chunkOffsets = {4096, 200000};
  pcm.samplesPerChunk = 20000;

  ASSERT_TRUE(Parse(Movie({
      Trak("vide", VisualEntry("avc1", 640, 480, Box("avcC", {1, 2, 3}))),
      Trak("soun", SoundEntry("twos", SoundFields{})),
      Trak("vide", VisualEntry("mp4v", 352, 288, EsdsBox({0x21, 0, true, {1}}))),
      Trak("soun", SoundEntry("sowt", SoundFields{}), pcm),
      Trak("vide", VisualEntry("hvc1", 640, 480, Box("hvcC", {1}))),
      Trak("soun", SoundEntry("mp4a", SoundFields{}, EsdsBox({0xDD, 0, true, VorbisConfig()}))),
      Trak("soun", SoundEntry("ac-3", SoundFields{}, Box("wave", {Box("frma", {Type("ac-3")}),
                                                                   Box("dac3", U24((1u << 22) | (7u << 11) | (1u << 10)))}))),
  })));
  EXPECT_TRUE(Messages().empty());
  // "twos", "mp4v" with object type 0x21 and "hvc1" are gone. The tags also show what the entry
  // parsing settled on: "mp4a" with object type 0xDD became "vorb", and "ac-3" became "ac3 ".
  ASSERT_EQ(CodecTags(), (std::vector<uint32_t>{FourCC("avc1"), FourCC("sowt"), FourCC("vorb"), FourCC("ac3 ")}));

  const Mp4Track& video = parser.movie.tracks[0];
  EXPECT_EQ(AsBytes(video.codecPrivate), (Bytes{1, 2, 3}));
  EXPECT_EQ(video.widthOrChannels, 640u);
  EXPECT_EQ(video.sampleCount, 10u);

  // The PCM blocks are cut after the chunk expansion.
  const Mp4Track& pcmTrack = parser.movie.tracks[1];
  EXPECT_EQ(pcmTrack.sampleCount, 6u);
  // Each chunk is cut on its own: 20000 frames make 8192 + 8192 + 3616, and 3616 * 4 = 14464
  // bytes. No block spans two chunks.
  EXPECT_EQ(pcmTrack.sampleSizes, (std::vector<uint32_t>{32768, 32768, 14464, 32768, 32768, 14464}));
  EXPECT_EQ(pcmTrack.chunks[0].samples, 3u);
  EXPECT_EQ(pcmTrack.chunks[1].samples, 3u);
  EXPECT_EQ(pcmTrack.chunks[1].offset, 200000u);
  EXPECT_EQ(pcmTrack.timescale, 44100u);
  EXPECT_EQ(pcmTrack.sampleTimeTotal, 40000u);

  const Mp4Track& vorbis = parser.movie.tracks[2];
  EXPECT_EQ(vorbis.widthOrChannels, 2u);
  // One count byte, two size bytes for the first two packets, then the packets of 30, 3 and 2
  // bytes: 38 in all. The count is the number of packets less one, hence 2, and the last size
  // follows from the total.
  EXPECT_EQ(AsBytes(vorbis.codecPrivate).size(), 1u + 2 + 30 + 3 + 2);
  EXPECT_EQ(vorbis.codecPrivate.Data()[0], 2);

  const Mp4Track& ac3 = parser.movie.tracks[3];
  EXPECT_EQ(ac3.sampleRateHz, 44100u);
  // The values come from "dac3", not from the entry's 2 channels: rate code 1 is 44100 Hz, and
  // channel mode 7 is five channels, plus one for the low-frequency bit.
  EXPECT_EQ(ac3.widthOrChannels, 6u);
}

TEST_F(CodecMovieTest, AMissingConfigurationFailsTheWholeParse) {
  // The valid "sowt" track ahead of the faulty one does not rescue the movie.
  EXPECT_FALSE(Parse(Movie({
      Trak("soun", SoundEntry("sowt", SoundFields{})),
      Trak("vide", VisualEntry("avc1", 640, 480, Box("btrt", Zeros(12)))),
  })));
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find avcC box."});
}

TEST_F(CodecMovieTest, AVorbisTrackWithoutIdentificationIsDropped) {
  ASSERT_TRUE(Parse(Movie({
      Trak("soun", SoundEntry("mp4a", SoundFields{}, EsdsBox({0xDD, 0, true, {0, 2, 'x', 'y'}}))),
      Trak("soun", SoundEntry("mp4a", SoundFields{}, EsdsBox({0x40, 0, true, {0x12, 0x10}}))),
  })));
  ASSERT_EQ(CodecTags(), std::vector<uint32_t>{FourCC("mp4a")});
}

}  // namespace
}  // namespace mp4test
