// The "Extensions" setting: with it off every entry ends exactly as without
// the extension code; with it on only the entries of today's codecs change,
// and an entry that no reader knows is reported as it is dropped.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "box/box_reader.h"
#include "box/movie_box.h"
#include "codec/codec_table.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

// What an entry parse leaves behind.
struct EntryResult {
  TrackOutcome outcome = TrackOutcome::Kept;
  uint32_t codecTag = 0;
  uint32_t channelsOrWidth = 0;
  uint32_t rateOrHeight = 0;
  uint32_t sampleRateHz = 0;
  uint32_t bits = 0;
  Bytes codecPrivate;
  Bytes codecPrivateAlt;
  uint32_t bytesPerFrame = 0;
  PcmRewrite pcmRewrite = PcmRewrite::kNone;
  std::vector<std::string> messages;

  // Two results are equal only if the messages match too, both in text and in order. A field added
  // to EntryResult must be added here as well, or a difference between the two parses would pass
  // unseen.
  bool operator==(const EntryResult& other) const {
    return outcome == other.outcome && codecTag == other.codecTag && channelsOrWidth == other.channelsOrWidth &&
           rateOrHeight == other.rateOrHeight && sampleRateHz == other.sampleRateHz && bits == other.bits &&
           codecPrivate == other.codecPrivate && codecPrivateAlt == other.codecPrivateAlt &&
           bytesPerFrame == other.bytesPerFrame && pcmRewrite == other.pcmRewrite && messages == other.messages;
  }
};

class ExtensionsSettingTest : public EntryTest {
 protected:
  // Parses one entry under the given setting and copies what the parse left in the fixture's track
  // and scratch state, so that a later run on the same fixture cannot alter an earlier result. The
  // caller says through `video` which of the two entry parsers to use.
  EntryResult Run(const Bytes& entry, bool video, bool extensions) {
    parser.extensions = extensions;
    Load(entry);
    // Taken after Load and before the parse, so that only messages from the parse itself are
    // returned and not those of earlier runs.
    const size_t earlier = Messages().size();
    EntryResult result;
    result.outcome = video ? ParseVideo() : ParseAudio();
    result.codecTag = track.codecTag;
    result.channelsOrWidth = track.widthOrChannels;
    result.rateOrHeight = track.heightOrSampleRate;
    result.sampleRateHz = track.sampleRateHz;
    result.bits = track.bitsPerSample;
    result.codecPrivate = AsBytes(track.codecPrivate);
    result.codecPrivateAlt = AsBytes(track.codecPrivateAlt);
    result.bytesPerFrame = scratch.bytesPerFrame;
    result.pcmRewrite = track.pcmRewrite;
    // Held in a local because both iterators below must come from the same vector.
    const std::vector<std::string> messages = Messages();
    result.messages.assign(messages.begin() + static_cast<ptrdiff_t>(earlier), messages.end());
    return result;
  }
};

struct SettingCase {
  const char* name;
  bool video;
  Bytes entry;
  uint32_t withExtensions;  // the codec tag with the setting on; 0: the same as off
  const char* messageOn = nullptr;  // the one message only the setting adds
};

// A version 2 sound description of packed 24-bit stereo: 2 channels of 24 bits make 48 bits, hence
// 6 bytes per packet of one sample. The flags 0xC are signed integer (4) plus packed (8) with the
// big-endian bit (2) clear, which is why the table expects "sowt" for it.
SoundFields Lpcm24() {
  SoundFields fields;
  fields.version = 2;
  fields.exactRate = 48000;
  fields.exactChannels = 2;
  fields.bitsPerChannel = 24;
  fields.formatFlags = 0xC;
  fields.bytesPerPacket = 6;
  fields.samplesPerPacket = 1;
  return fields;
}

// Must stay above kCases: both are built at program start in the order they stand here, and the
// rows copy these bytes.
const Bytes kConfig = {1, 2, 3, 4};

// Rows with a tag must go from dropped to kept when the setting is turned on; rows with 0 must end
// the same. The tag may differ from the type stored in the entry: "xdv7" becomes "mp2v", and
// "mp4a" is resolved by its object type, 0x69 to "mp3a" and 0xA6 to "ec-3". Of the hand-made
// payloads, {0x12, 0x10} is an AAC-LC config of 44100 Hz stereo (bits 00010, 0100, 0010), and the
// dac3 value holds sample rate code 1 (44.1 kHz) in its top two bits and channel mode 7 in bits 11
// to 13.
const SettingCase kCases[] = {
    // The entries of today's codecs: dropped with the setting off.
    {"hvc1", true, VisualEntry("hvc1", 640, 480, Box("hvcC", kConfig)), FourCC("hvc1")},
    {"hev1", true, VisualEntry("hev1", 640, 480, Box("hvcC", kConfig)), FourCC("hev1")},
    {"avc3", true, VisualEntry("avc3", 640, 480, Box("avcC", kConfig)), FourCC("avc3")},
    {"av01", true, VisualEntry("av01", 640, 480, Box("av1C", kConfig)), FourCC("av01")},
    {"vp09", true, VisualEntry("vp09", 640, 480, FullBox("vpcC", 1, 0, Zeros(8))), FourCC("vp09")},
    {"vp08", true, VisualEntry("vp08", 640, 480), FourCC("vp08")},
    {"jpeg", true, VisualEntry("jpeg", 160, 120, Box("fiel", U16(1))), FourCC("jpeg")},
    {"raw  video", true, VisualEntry("raw ", 160, 120), kRawVideoKey},
    {"xdv7", true, VisualEntry("xdv7", 1440, 1080, Box("fiel", U16(1))), FourCC("mp2v")},
    {"ec-3", false, SoundEntry("ec-3", SoundFields{}, Box("dec3", Zeros(5))), FourCC("ec-3")},
    {"Opus", false, SoundEntry("Opus", SoundFields{}, Box("dOps", {U8(0), U8(2), Zeros(9)})), FourCC("Opus")},
    {"alac", false, SoundEntry("alac", SoundFields{}, FullBox("alac", 0, 0, Zeros(24))), FourCC("alac")},
    {"twos", false, SoundEntry("twos", SoundFields{}), FourCC("twos")},
    {"in24", false, SoundEntry("in24", SoundFields{}), FourCC("in24")},
    {"fl32", false, SoundEntry("fl32", SoundFields{}), FourCC("fl32")},
    {"lpcm", false, SoundEntry("lpcm", Lpcm24()), FourCC("sowt")},
    {"alaw", false, SoundEntry("alaw", SoundFields{}), FourCC("alaw")},
    {".mp3", false, SoundEntry(".mp3", SoundFields{}), FourCC(".mp3")},
    {".mp2", false, SoundEntry(".mp2", SoundFields{}), FourCC(".mp2")},
    {"ipcm", false, SoundEntry("ipcm", SoundFields{}, FullBox("pcmC", 0, 0, {U8(1), U8(24)})), FourCC("sowt")},
    {"fpcm", false, SoundEntry("fpcm", SoundFields{}, FullBox("pcmC", 0, 0, {U8(0), U8(32)})), FourCC("fl32")},
    {"mp4a 0x69", false, SoundEntry("mp4a", SoundFields{}, EsdsBox({0x69, 0, true, {1}})), FourCC("mp3a")},
    {"mp4a 0xA6", false, SoundEntry("mp4a", SoundFields{}, EsdsBox({0xA6, 0, true, {1}})), FourCC("ec-3")},
    // Everything else ends the same either way.
    {"avc1", true, VisualEntry("avc1", 640, 480, Cat({Box("avcC", kConfig), Box("mvcC", kConfig)})), 0},
    {"avc1 without avcC", true, VisualEntry("avc1", 640, 480, Box("btrt", Zeros(12))), 0},
    {"mp4v", true, VisualEntry("mp4v", 352, 288, EsdsBox({0x20, 0, true, kConfig})), 0},
    {"cvid", true, VisualEntry("cvid", 160, 120, Box("ctab", kConfig)), 0},
    {"smc ", true, VisualEntry("smc ", 160, 120, Box("fiel", U16(1))), 0,
     "MP4: track 0: 'smc ' is not supported; skipped"},
    {"sowt v2", false, SoundEntry("sowt", Lpcm24()), 0},
    {"raw ", false, SoundEntry("raw ", SoundFields{}), 0},
    {"ac-3", false, SoundEntry("ac-3", SoundFields{}, Box("dac3", U24(0x400000 | (7u << 11)))), 0},
    {"ac-3 without dac3", false, SoundEntry("ac-3", SoundFields{}), 0},
    {"mp4a 0x40", false, SoundEntry("mp4a", SoundFields{}, EsdsBox({0x40, 0, true, {0x12, 0x10}})), 0},
    {"mp4a 0x6A", false, SoundEntry("mp4a", SoundFields{}, EsdsBox({0x6A, 0, true, {1}})), 0},
    {"samr", false, SoundEntry("samr", SoundFields{}, Box("damr", kConfig)), 0},
    {"agsm", false, SoundEntry("agsm", SoundFields{}), 0, "MP4: track 0: 'agsm' is not supported; skipped"},
};

// Each entry is parsed twice on one fixture, first without the setting and then with it. The trace
// names the row, since all rows fail on the same lines.
TEST_F(ExtensionsSettingTest, TheSettingChangesOnlyTheEntriesOfTodaysCodecs) {
  for (const SettingCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const EntryResult off = Run(c.entry, c.video, false);
    const EntryResult on = Run(c.entry, c.video, true);
    if (c.withExtensions == 0) {
      // The expected result is the whole result of the first run, plus the message if the row has
      // one. For "smc " the entry is dropped silently at first and with one report afterwards, all
      // else being equal. The message is appended, so it has to be the last one the parse gives.
      EntryResult expected = off;
      if (c.messageOn) expected.messages.push_back(c.messageOn);
      EXPECT_TRUE(on == expected);
      continue;
    }
    // Without the setting the drop is silent: an entry that the extensions would read leaves no
    // message saying so.
    EXPECT_EQ(off.outcome, TrackOutcome::Dropped);
    EXPECT_TRUE(off.messages.empty());
    EXPECT_EQ(on.outcome, TrackOutcome::Kept);
    // Compared with the row's tag and not with the entry's own type, as the parse may map one to
    // the other.
    EXPECT_EQ(on.codecTag, c.withExtensions);
    EXPECT_TRUE(on.messages.empty());
  }
}

// Covers the one sample width where "sowt" needs its data changed. Matroska's integer PCM takes
// 8-bit samples as unsigned, while "sowt" stores them signed, so the parse has to mark the track
// for rewriting.
TEST_F(ExtensionsSettingTest, SignedBytesOfSowtAreRewrittenOnlyWithTheSetting) {
  SoundFields bytes;
  bytes.sampleSize = 8;
  EXPECT_EQ(Run(SoundEntry("sowt", bytes), false, false).pcmRewrite, PcmRewrite::kNone);
  EXPECT_EQ(Run(SoundEntry("sowt", bytes), false, true).pcmRewrite, PcmRewrite::kSignedBytes);
  // Unsigned "raw " bytes and wider "sowt" samples are served as stored.
  EXPECT_EQ(Run(SoundEntry("raw ", bytes), false, true).pcmRewrite, PcmRewrite::kNone);
  EXPECT_EQ(Run(SoundEntry("sowt", SoundFields{}), false, true).pcmRewrite, PcmRewrite::kNone);
}

// Checks the codec table directly, without parsing an entry. Rows with no third value expect a
// fourccValue of 0; "alaw" goes out as A_ACM and expects 6, the WAVE format tag of A-law.
TEST(ExtensionsSettingTable, TheRowsOfTodaysCodecsAreFoundOnlyWithTheSetting) {
  struct Row {
    uint32_t fourcc;
    const char* codecId;
    uint32_t fourccValue = 0;
  };
  const Row rows[] = {
      {FourCC("hvc1"), "V_MPEGH/ISO/HEVC"}, {FourCC("hev1"), "V_MPEGH/ISO/HEVC"},
      {FourCC("avc3"), "V_MPEG4/ISO/AVC"},  {FourCC("av01"), "V_AV1"},
      {FourCC("vp09"), "V_VP9"},            {FourCC("vp08"), "V_VP8"},
      {FourCC("ec-3"), "A_EAC3"},           {FourCC("Opus"), "A_OPUS"},
      {FourCC("fLaC"), "A_FLAC"},           {FourCC("alac"), "A_ALAC"},
      {FourCC("twos"), "A_PCM/INT/BIG"},    {FourCC("in24"), "A_PCM/INT/BIG"},
      {FourCC("in32"), "A_PCM/INT/BIG"},    {FourCC("fl32"), "A_PCM/FLOAT/IEEE"},
      {FourCC("fl64"), "A_PCM/FLOAT/IEEE"},
      {FourCC("alaw"), "A_ACM", 6},         {FourCC(".mp3"), "A_MPEG/L3"},
      {FourCC(".mp2"), "A_MPEG/L2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.codecId);
    // The call with one argument and the call with an explicit false must agree, which pins the
    // default of the second parameter to off.
    EXPECT_EQ(FindCodec(row.fourcc), nullptr);
    EXPECT_EQ(FindCodec(row.fourcc, false), nullptr);
    const CodecTableRow* found = FindCodec(row.fourcc, true);
    // Has to be an ASSERT, because the next lines dereference the row. A missing row therefore
    // ends the whole test.
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->codecId, row.codecId);
    EXPECT_EQ(found->fourccValue, row.fourccValue);
  }
  // Camera and editing video: V_FOURCC with the FOURCC its decoders know,
  // else the type's own (1).
  struct VideoRow {
    uint32_t fourcc;
    uint32_t fourccValue;
  };
  // The values are FOURCCs read as little-endian numbers, so the lowest byte is the first letter:
  // 0x47504A4D is 4D 4A 50 47, "MJPG". In the same way 0x474E504D is "MPNG", 0x33363248 "H263",
  // 0x20776172 "raw " and 0x59565955 "UYVY".
  const VideoRow videoRows[] = {
      {FourCC("jpeg"), 0x47504A4D}, {FourCC("mjpa"), 0x47504A4D}, {FourCC("mjpb"), 1}, {FourCC("apch"), 1},
      {FourCC("apcn"), 1},          {FourCC("apcs"), 1},          {FourCC("apco"), 1}, {FourCC("ap4h"), 1},
      {FourCC("ap4x"), 1},          {FourCC("AVdn"), 1},          {FourCC("AVdh"), 1}, {FourCC("png "), 0x474E504D},
      {FourCC("mjp2"), 1},          {FourCC("rle "), 1},          {FourCC("h263"), 0x33363248},
      {kRawVideoKey, 0x20776172},   {FourCC("2vuy"), 0x59565955}, {FourCC("yuv2"), 1}, {FourCC("v210"), 1},
  };
  for (const VideoRow& row : videoRows) {
    SCOPED_TRACE(row.fourcc);
    EXPECT_EQ(FindCodec(row.fourcc), nullptr);
    const CodecTableRow* found = FindCodec(row.fourcc, true);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->codecId, "V_FOURCC");
    EXPECT_EQ(found->fourccValue, row.fourccValue);
    // Each type in this list must also be classed as self-describing, so a type added to the table
    // here needs that answer too.
    EXPECT_TRUE(IsSelfDescribingVideo(row.fourcc));
  }
  EXPECT_FALSE(IsSelfDescribingVideo(FourCC("cvid")));
  // Uncompressed video and 8-bit audio share the type "raw ", and the lookup is not told which is
  // meant. Video therefore has its own key, kRawVideoKey, and the plain type must still lead to
  // the audio row.
  EXPECT_STREQ(FindCodec(FourCC("raw "), true)->codecId, "A_PCM/INT/LIT");
  // The specified rows are found either way, and "lpcm" is never a key.
  EXPECT_STREQ(FindCodec(FourCC("sowt"), true)->codecId, "A_PCM/INT/LIT");
  // Compares pointers: the setting must yield the very same row, not just an equal one.
  EXPECT_EQ(FindCodec(FourCC("cvid"), true), FindCodec(FourCC("cvid")));
  // An "lpcm" entry is given another tag while it is parsed, such as "sowt" for the Lpcm24 fields
  // above.
  EXPECT_EQ(FindCodec(FourCC("lpcm"), true), nullptr);
}

// A whole movie with a track of every kind, parsed both ways.
Bytes Trak(std::string_view handler, const Bytes& entry) {
  // One track of 20000 samples of 4 bytes, all in a single chunk at offset 4096, whatever the
  // entry is. The media timescale is 48000 with one unit per sample. Width and height are 16.16
  // fixed point, hence the shifts by 16, and 0x15C7 packs the language "eng" as three 5-bit
  // letters (5, 14, 7).
  return Box("trak", {
      FullBox("tkhd", 0, 7, {Zeros(60), U32(0), U32(0), U32(0x40000000), U32(640u << 16), U32(480u << 16)}),
      Box("mdia", {
          FullBox("mdhd", 0, 0, {U32(0), U32(0), U32(48000), U32(48000), U16(0x15C7), U16(0)}),
          FullBox("hdlr", 0, 0, {U32(0), Type(handler), Zeros(12), CString("Handler")}),
          Box("minf", {
              Box("dinf", {FullBox("dref", 0, 0, {U32(1), FullBox("url ", 0, 1, Bytes{})})}),
              Box("stbl", {
                  FullBox("stsd", 0, 0, {U32(1), entry}),
                  FullBox("stts", 0, 0, {U32(1), U32(20000), U32(1)}),
                  FullBox("stsc", 0, 0, {U32(1), U32(1), U32(20000), U32(1)}),
                  FullBox("stsz", 0, 0, {U32(4), U32(20000)}),
                  FullBox("stco", 0, 0, {U32(1), U32(4096)}),
              }),
          }),
      }),
  });
}

class ExtensionsSettingMovieTest : public EntryTest {
 protected:
  // Parses the movie from its start and returns the tags of the tracks that were kept, in movie
  // order.
  std::vector<uint32_t> ParsedTags(const Bytes& moov, bool extensions) {
    AttachMovie(moov);
    // The fixture's parser is used again for the second parse, so tracks of the first would
    // otherwise be counted twice.
    parser.movie.tracks.Clear();
    parser.extensions = extensions;
    BoxHeader header;
    // The header has to be read first: it moves the cursor to the payload and gives the size from
    // which the span is made.
    EXPECT_TRUE(ReadBoxHeader(parser.cursor, header));
    EXPECT_TRUE(ParseMovie(parser, PayloadSpan(parser.cursor, header)));
    std::vector<uint32_t> tags;
    for (const Mp4Track& parsed : parser.movie.tracks) tags.push_back(parsed.codecTag);
    return tags;
  }
};

// Dropped tracks must leave no gap or trace among the kept ones. The "av01" entry lacks its av1C
// box and so is missing from both lists, and no message is expected for it.
TEST_F(ExtensionsSettingMovieTest, TheSameMovieBothWays) {
  const Bytes moov = Box("moov", {
      FullBox("mvhd", 0, 0, {U32(0), U32(0), U32(1000), U32(1000), Zeros(80)}),
      Trak("vide", VisualEntry("hvc1", 640, 480, Box("hvcC", kConfig))),
      Trak("soun", SoundEntry("sowt", SoundFields{})),
      Trak("soun", SoundEntry("twos", SoundFields{})),
      Trak("vide", VisualEntry("av01", 640, 480, Box("btrt", Zeros(12)))),  // no av1C
      Trak("vide", VisualEntry("avc1", 640, 480, Box("avcC", kConfig))),
      Trak("soun", SoundEntry("Opus", SoundFields{}, Box("dOps", {U8(0), U8(2), Zeros(9)}))),
  });
  EXPECT_EQ(ParsedTags(moov, false), (std::vector<uint32_t>{FourCC("sowt"), FourCC("avc1")}));
  // This parse must come last, because the checks below look at the tracks it leaves in the
  // parser. "twos" is at index 2 only with the setting on.
  EXPECT_EQ(ParsedTags(moov, true), (std::vector<uint32_t>{FourCC("hvc1"), FourCC("sowt"), FourCC("twos"),
                                                           FourCC("avc1"), FourCC("Opus")}));
  EXPECT_TRUE(Messages().empty());
  // The big-endian PCM is cut into blocks like the little-endian.
  const Mp4Track& twos = parser.movie.tracks[2];
  // 20000 samples of 4 bytes are 80000 bytes: two blocks of 32768 and a rest of 14464.
  EXPECT_EQ(twos.sampleSizes, (std::vector<uint32_t>{32768, 32768, 14464}));
  // The 48000 that Trak writes into mdhd does not survive; the track ends up counting in 44100ths
  // of a second.
  EXPECT_EQ(twos.timescale, 44100u);
}

}  // namespace
}  // namespace mp4test
