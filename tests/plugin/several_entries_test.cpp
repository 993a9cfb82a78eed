// Tracks whose "stsd" holds several sample descriptions: dropped when
// strict; with the extensions on kept when the descriptions share one
// type, the first describing the track and, for AVC and HEVC, each switch to
// another description carrying that one's parameter sets before the frame.
#include <gtest/gtest.h>

#include "platform/oleauto.h"
#include "tests/plugin/parser_fixture.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/parser_settings.h"

namespace mp4test {
namespace {

// avcC with length size 4: one SPS and one PPS.
Bytes AvcConfig(uint8_t lengthSizeMinusOne, const Bytes& sps, const Bytes& pps) {
  return Cat({Bytes{1, 0x64, 0, 0x1E, static_cast<uint8_t>(0xFC | lengthSizeMinusOne), 0xE1},
              U16(static_cast<uint16_t>(sps.size())), sps, U8(1), U16(static_cast<uint16_t>(pps.size())), pps});
}

// hvcC: 22 fixed bytes (the length size in the low bits of the last), then
// one array each of VPS, SPS and PPS.
Bytes HevcConfig(uint8_t lengthSizeMinusOne, const Bytes& vps, const Bytes& sps, const Bytes& pps) {
  Bytes config = Zeros(21);
  config[0] = 1;
  Append(config, U8(static_cast<uint8_t>(0xFC | lengthSizeMinusOne)));
  Append(config, U8(3));
  for (const auto& [type, unit] : {std::pair<uint8_t, Bytes>{0x20, vps}, {0x21, sps}, {0x22, pps}})
    Append(config, Cat({U8(type), U16(1), U16(static_cast<uint16_t>(unit.size())), unit}));
  return config;
}

const Bytes kSps1 = {0x67, 0x64, 0x00, 0x1E};
const Bytes kPps1 = {0x68, 0xEE};
const Bytes kSps2 = {0x67, 0x4D, 0x40, 0x28, 0x99};
const Bytes kPps2 = {0x68, 0xCE, 0x3C};
const Bytes kVps = {0x40, 0x01, 0x0C};
const Bytes kHevcSps1 = {0x42, 0x01, 0x01};
const Bytes kHevcSps2 = {0x42, 0x01, 0x02, 0x60};
const Bytes kHevcPps = {0x44, 0x01, 0xC1};

Bytes Samples(size_t n) { return Bytes(20 + n, static_cast<uint8_t>(0xA0 + n)); }

class SeveralEntriesTest : public ParserTest {
 protected:
  void SetExtensions(bool on) {
    ASSERT_EQ(WriteBoolSetting(bag.Get(), WIDE("Extensions"), on), S_OK);
  }

  // Four one-sample chunks naming descriptions 1, 2, 2, 1 (the last chunk
  // beyond the list names 1, as does a chunk naming none).
  static MovieFile Movie(const std::vector<Bytes>& entries, std::vector<uint32_t> descriptions = {1, 2, 2, 1}) {
    TrackSpec video;
    video.width = 64;
    video.height = 48;
    video.sampleEntries = entries;
    for (size_t n = 0; n < 4; ++n) video.samples.push_back(Samples(n));
    video.samplesPerChunk = 1;
    video.sampleDelta = 250;
    video.chunkDescriptions = std::move(descriptions);
    MovieSpec movie;
    movie.tracks = {video};
    return BuildMovieFile(movie);
  }
};

struct SwitchCase {
  const char* name;
  const char* type;
  const char* configBox;
  Bytes first;
  Bytes second;
  Bytes firstInBand;   // the first description's units at the track's length size
  Bytes secondInBand;  // the second's
};

std::vector<SwitchCase> SwitchCases() {
  return {
      {"avc1", "avc1", "avcC", AvcConfig(3, kSps1, kPps1), AvcConfig(3, kSps2, kPps2),
       Cat({U32(4), kSps1, U32(2), kPps1}), Cat({U32(5), kSps2, U32(3), kPps2})},
      // The second description states length size 4; units keep the track's 2.
      {"avc3 length size 2", "avc3", "avcC", AvcConfig(1, kSps1, kPps1), AvcConfig(3, kSps2, kPps2),
       Cat({U16(4), kSps1, U16(2), kPps1}), Cat({U16(5), kSps2, U16(3), kPps2})},
      {"hvc1", "hvc1", "hvcC", HevcConfig(3, kVps, kHevcSps1, kHevcPps), HevcConfig(3, kVps, kHevcSps2, kHevcPps),
       Cat({U32(3), kVps, U32(3), kHevcSps1, U32(3), kHevcPps}),
       Cat({U32(3), kVps, U32(4), kHevcSps2, U32(3), kHevcPps})},
      {"hev1 length size 1", "hev1", "hvcC", HevcConfig(0, kVps, kHevcSps1, kHevcPps),
       HevcConfig(0, kVps, kHevcSps2, kHevcPps), Cat({U8(3), kVps, U8(3), kHevcSps1, U8(3), kHevcPps}),
       Cat({U8(3), kVps, U8(4), kHevcSps2, U8(3), kHevcPps})},
  };
}

TEST_F(SeveralEntriesTest, EachSwitchOfDescriptionCarriesItsParameterSetsBeforeTheFrame) {
  for (const SwitchCase& c : SwitchCases()) {
    SCOPED_TRACE(c.name);
    parser = CreateParser();
    parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
    SetExtensions(true);
    const MovieFile file = Movie({VideoSampleEntry(c.type, 64, 48, Box(c.configBox, c.first)),
                                  VideoSampleEntry(c.type, 64, 48, Box(c.configBox, c.second))});
    ASSERT_EQ(Open(file.bytes), S_OK);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
    const SharedBytesRef& config = OpenedMovie().tracks[0].codecPrivate;
    EXPECT_EQ(Bytes(config.Data(), config.Data() + config.Length()), c.first);

    const std::vector<DeliveredFrame> frames = ReadAll();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].payload, Samples(0));                          // the track's own description
    EXPECT_EQ(frames[1].payload, Cat({c.secondInBand, Samples(1)}));  // switch to 2
    EXPECT_EQ(frames[2].payload, Samples(2));                          // still 2
    EXPECT_EQ(frames[3].payload, Cat({c.firstInBand, Samples(3)}));   // back to 1

    // After a seek the decoder's sets are not known: the first frame carries its own.
    ASSERT_EQ(parser->SeekTo(500000000), S_OK);
    const std::vector<DeliveredFrame> after = ReadAll();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].payload, Cat({c.secondInBand, Samples(2)}));
    EXPECT_EQ(after[1].payload, Cat({c.firstInBand, Samples(3)}));
  }
}

TEST_F(SeveralEntriesTest, ChunksNamingNoDescriptionOrOneBeyondTheListStandForTheFirst) {
  SetExtensions(true);
  const SwitchCase c = SwitchCases()[0];
  const MovieFile file = Movie({VideoSampleEntry("avc1", 64, 48, Box("avcC", c.first)),
                                VideoSampleEntry("avc1", 64, 48, Box("avcC", c.second))},
                               {0, 2, 7, 1});
  ASSERT_EQ(Open(file.bytes), S_OK);
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].payload, Samples(0));
  EXPECT_EQ(frames[1].payload, Cat({c.secondInBand, Samples(1)}));
  EXPECT_EQ(frames[2].payload, Cat({c.firstInBand, Samples(2)}));
  EXPECT_EQ(frames[3].payload, Samples(3));
}

TEST_F(SeveralEntriesTest, OtherCodecsKeepTheTrackAndDeliverFramesAsStored) {
  SetExtensions(true);
  const MovieFile file = Movie({VideoSampleEntry("jpeg", 64, 48), VideoSampleEntry("jpeg", 32, 24)});
  ASSERT_EQ(Open(file.bytes), S_OK);
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(OpenedMovie().tracks.Count(), 1u);
  EXPECT_EQ(OpenedMovie().tracks[0].widthOrChannels, 64u);  // the first description's
  EXPECT_TRUE(OpenedMovie().tracks[0].entryParameterSets.empty());
  const std::vector<DeliveredFrame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 4u);
  for (size_t n = 0; n < 4; ++n) EXPECT_EQ(frames[n].payload, Samples(n));
}

TEST_F(SeveralEntriesTest, StrictOrOfDifferentTypesOrCutTheTrackIsDropped) {
  const SwitchCase c = SwitchCases()[0];
  const Bytes avc1 = VideoSampleEntry("avc1", 64, 48, Box("avcC", c.first));
  struct Case {
    const char* name;
    bool extensions;
    std::vector<Bytes> entries;
  };
  const std::vector<Case> cases = {
      {"two avc1, setting off", false, {avc1, avc1}},
      {"avc1 and hvc1", true, {avc1, VideoSampleEntry("hvc1", 64, 48, Box("hvcC", SwitchCases()[2].first))}},
      {"jpeg and png ", true, {VideoSampleEntry("jpeg", 64, 48), VideoSampleEntry("png ", 64, 48)}},
      // A second description too short for its fields ends the box.
      {"avc1 and a cut one", true, {avc1, Cat({U32(10), Text("avc1"), Zeros(2)})}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    parser = CreateParser();
    parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(bag.Put()));
    sink = hostkit::ErrorSink::Create();
    SetExtensions(k.extensions);
    EXPECT_EQ(Open(Movie(k.entries).bytes), E_FAIL);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"MP4: number of entries in stsd != 1",
                                                   "MP4: no supported tracks found."}));
  }
}

}  // namespace
}  // namespace mp4test
