/*
 * Checks how SetUpVorbis turns the length-prefixed packets of an esds into a Xiph-laced codec
 * private block. Prefixed builds the input, and the fixture's Lace puts it into a fresh track,
 * runs the call and leaves the result in track for the checks. A kept track gets the laced block
 * and the channel count from its identification header; a dropped one loses its codec private
 * data.
 */
#include <gtest/gtest.h>

#include "codec/vorbis_private.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

// Packets as the esds stores them: a 16-bit length before each.
Bytes Prefixed(std::initializer_list<Bytes> packets) {
  Bytes out;
  // The length field holds 16 bits, so a packet must stay below 65536 bytes; the largest here has
  // 4000.
  for (const Bytes& packet : packets) Append(out, Cat({U16(static_cast<uint16_t>(packet.size())), packet}));
  return out;
}

class VorbisTest : public ::testing::Test {
 protected:
  TrackOutcome Lace(const Bytes& decoderSpecificInfo) {
    track = Mp4Track();
    track.codecTag = FourCC("vorb");
    // A channel count that no packet here carries, so a later 2, 5 or 6 must come from the
    // identification header.
    track.widthOrChannels = 9;
    track.codecPrivate = SharedCopy(decoderSpecificInfo);
    return SetUpVorbis(parser, track);
  }

  OwnedContext owned;
  // Refers into owned, which must therefore be declared first.
  OpenContext& parser = owned.context;
  Mp4Track track;
};

TEST_F(VorbisTest, LacesThreeHeaders) {
  const Bytes identification = VorbisIdentification(2, 30);
  const Bytes comment = Sequence(300, 3);
  const Bytes setup = Sequence(4000, 5);
  ASSERT_EQ(Lace(Prefixed({identification, comment, setup})), TrackOutcome::Kept);
  // Packet count minus one, then 30, then 300 as 255 + 45. The last length is implied by the
  // total: 4 + 30 + 300 + 4000 = 4334.
  const Bytes expected = Cat({Bytes{2, 30, 255, 45}, identification, comment, setup});
  EXPECT_EQ(track.codecPrivate.Length(), 4334u);
  EXPECT_EQ(AsBytes(track.codecPrivate), expected);
  EXPECT_EQ(track.widthOrChannels, 2u);
}

TEST_F(VorbisTest, LacingOfLengthsAtMultiplesOf255) {
  const Bytes identification = VorbisIdentification(1, 255);
  const Bytes empty;
  const Bytes last = Sequence(510);
  ASSERT_EQ(Lace(Prefixed({identification, empty, last})), TrackOutcome::Kept);
  // A length that is a multiple of 255 needs a closing 0: 255 becomes 255, 0. The empty packet is
  // a single 0, and the last 510 bytes get no lacing.
  EXPECT_EQ(AsBytes(track.codecPrivate), Cat({Bytes{2, 255, 0, 0}, identification, last}));
}

TEST_F(VorbisTest, OnePacketHasNoLacing) {
  const Bytes identification = VorbisIdentification(6);
  ASSERT_EQ(Lace(Prefixed({identification})), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), Cat({U8(0), identification}));
  EXPECT_EQ(track.widthOrChannels, 6u);
}

TEST_F(VorbisTest, StopsAtAPacketThatDoesNotFitAndAfter255Packets) {
  const Bytes identification = VorbisIdentification(2);
  Bytes truncated = Prefixed({identification, Sequence(40)});
  // The prefix still says 40 while 39 bytes remain, so only the first packet is kept.
  truncated.resize(truncated.size() - 1);
  ASSERT_EQ(Lace(truncated), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), Cat({U8(0), identification}));

  Bytes many = Prefixed({identification});
  for (int i = 0; i < 300; ++i) Append(many, Prefixed({Bytes{static_cast<uint8_t>(i)}}));
  ASSERT_EQ(Lace(many), TrackOutcome::Kept);
  EXPECT_EQ(track.codecPrivate.Data()[0], 254);  // 255 packets
  // Count byte, 254 one-byte lengths (all but the last packet's), the 30-byte header and 254
  // one-byte packets: 539 bytes.
  EXPECT_EQ(track.codecPrivate.Length(), 1u + 254 + 30 + 254);
}

TEST_F(VorbisTest, TheLastIdentificationHeaderCounts) {
  ASSERT_EQ(Lace(Prefixed({VorbisIdentification(2), VorbisIdentification(5)})), TrackOutcome::Kept);
  EXPECT_EQ(track.widthOrChannels, 5u);
}

TEST_F(VorbisTest, DropsTracksWithoutAUsableIdentificationHeader) {
  Bytes notVorbis = VorbisIdentification(2);
  // Breaks the "vorbis" signature, which follows the packet type byte.
  notVorbis[3] = 'X';
  EXPECT_EQ(Lace(Prefixed({notVorbis, Sequence(20)})), TrackOutcome::Dropped);
  EXPECT_EQ(Lace(Prefixed({VorbisIdentification(0)})), TrackOutcome::Dropped);
  EXPECT_EQ(Lace(Prefixed({VorbisIdentification(2, 11)})), TrackOutcome::Dropped);  // too short
  EXPECT_EQ(Lace(Bytes{0x00}), TrackOutcome::Dropped);
  // Lace had stored a one-byte copy, so the null pointer shows that dropping clears it.
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);
  EXPECT_EQ(Lace(Bytes{}), TrackOutcome::Dropped);
  EXPECT_EQ(Lace(Bytes{0x00, 0x05, 1, 'v'}), TrackOutcome::Dropped);
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);
}

TEST_F(VorbisTest, OtherCodecsAreLeftAlone) {
  track = Mp4Track();
  track.codecTag = FourCC("mp4a");
  const Bytes config = {0x12, 0x10};
  track.codecPrivate = SharedCopy(config);
  EXPECT_EQ(SetUpVorbis(parser, track), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), config);
}

}  // namespace
}  // namespace mp4test
