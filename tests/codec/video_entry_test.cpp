/*
 * Builds visual sample entries in memory, lets ParseVideo read them and checks the outcome
 * together with the tag, size and codec private data left in the track. Each case calls Load
 * before ParseVideo. An optional second argument to Load places bytes after the entry, to show
 * that they are not taken for its children. The outcomes differ in weight: Dropped gives up one
 * track, while Fatal fails the parse, as when the file ends early or a box the codec needs is
 * missing.
 */
#include <gtest/gtest.h>

#include "codec/video_entry.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

using VideoEntryTest = EntryTest;

const Bytes kAvcConfig = {0x01, 0x64, 0x00, 0x1F, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x64, 0x00, 0x1F};
const Bytes kMvcConfig = {0x01, 0x76, 0x00, 0x28};

TEST_F(VideoEntryTest, AvcTakesAvcCAndAFollowingMvcC) {
  // The "btrt" between the two shows that children of other types are skipped in the search.
  Load(VisualEntry("avc1", 1280, 720,
                   Cat({Box("avcC", kAvcConfig), Box("btrt", Zeros(12)), Box("mvcC", kMvcConfig)})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("avc1"));
  EXPECT_EQ(track.widthOrChannels, 1280u);
  EXPECT_EQ(track.heightOrSampleRate, 720u);
  EXPECT_EQ(AsBytes(track.codecPrivate), kAvcConfig);
  EXPECT_EQ(AsBytes(track.codecPrivateAlt), kMvcConfig);
}

TEST_F(VideoEntryTest, AvcLooksForMvcCOnlyAfterAvcC) {
  // With the order reversed the mvcC is passed over without an error, and the track is kept
  // without its second private block.
  Load(VisualEntry("avc1", 640, 480, Cat({Box("mvcC", kMvcConfig), Box("avcC", kAvcConfig)})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), kAvcConfig);
  EXPECT_EQ(track.codecPrivateAlt.Get(), nullptr);
}

TEST_F(VideoEntryTest, AvcWithoutAvcCFailsTheParse) {
  Load(VisualEntry("avc1", 640, 480, Box("btrt", Zeros(12))));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find avcC box."});
}

TEST_F(VideoEntryTest, ChildSearchesEndAtTheEntry) {
  // An "avcC" right after the entry belongs to whatever follows, not to it.
  Load(VisualEntry("avc1", 640, 480, Box("btrt", Zeros(12))), Box("avcC", kAvcConfig));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find avcC box."});
}

TEST_F(VideoEntryTest, AChildRunningPastTheEntryDropsTheTrack) {
  // The avcC claims 100 bytes; the entry holds 12 of them.
  Load(VisualEntry("avc1", 640, 480, RawBox(108, "avcC", kAvcConfig)), Zeros(200));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
  // The same overrun in a type that takes its first child instead of searching for one by name.
  Load(VisualEntry("cvid", 160, 120, RawBox(108, "ctab", kAvcConfig)), Zeros(200));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
}

TEST_F(VideoEntryTest, AFileEndingInsideTheEntryFailsTheParse) {
  const Bytes entry = VisualEntry("avc1", 640, 480, Box("avcC", kAvcConfig));
  Load(Bytes(entry.begin(), entry.end() - 4));  // inside the avcC payload
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  EXPECT_TRUE(Messages().empty());
  // Width and height are bytes 32 to 35 of the entry, so the file ends between them.
  Load(Bytes(entry.begin(), entry.begin() + 34));  // inside width and height
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
}

TEST_F(VideoEntryTest, NothingIsSizedFromAPayloadTheFileDoesNotHold) {
  // Entry and avcC claim about 2 GB of a file of a few hundred bytes.
  Bytes entry = VisualEntry("avc1", 640, 480, RawBox(0x7FF00000, "avcC", kAvcConfig));
  // The entry must claim more than the 0x7FF00000 of its avcC. Otherwise the child would run past
  // the entry and the track would be Dropped before the file's end mattered.
  entry[0] = 0x7F;  // the entry's size field: 0x7FFF0000
  entry[1] = 0xFF;
  entry[2] = 0x00;
  entry[3] = 0x00;
  Load(entry);
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  // No single read may ask for more than the cursor's window, however large the claimed payload
  // is.
  for (const ReadCall& call : Source().Calls()) EXPECT_LE(call.requested, ByteCursor::kWindowSize);
}

TEST_F(VideoEntryTest, Mpeg4VisualByObjectType) {
  struct Case {
    uint8_t objectType;
    TrackOutcome outcome;
    uint32_t codecTag;
  };
  // The object type in the esds picks the tag, not the entry's "mp4v": 0x60, 0x61 and 0x65 all end
  // as "mp2v", while 0x66 is already refused.
  const Case cases[] = {
      {0x20, TrackOutcome::Kept, FourCC("mp4v")},    {0x60, TrackOutcome::Kept, FourCC("mp2v")},
      {0x61, TrackOutcome::Kept, FourCC("mp2v")},    {0x65, TrackOutcome::Kept, FourCC("mp2v")},
      {0x6A, TrackOutcome::Kept, FourCC("mp1v")},    {0x21, TrackOutcome::Dropped, 0},
      {0x66, TrackOutcome::Dropped, 0},              {0x6B, TrackOutcome::Dropped, 0},
  };
  const Bytes dsi = {0x00, 0x00, 0x01, 0xB0, 0x01};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.objectType);
    Load(VisualEntry("mp4v", 352, 288, EsdsBox({c.objectType, 0, true, dsi})));
    ASSERT_EQ(ParseVideo(), c.outcome);
    if (c.outcome != TrackOutcome::Kept) continue;
    EXPECT_EQ(track.codecTag, c.codecTag);
    EXPECT_EQ(AsBytes(track.codecPrivate), dsi);
    EXPECT_EQ(track.widthOrChannels, 352u);
  }
}

TEST_F(VideoEntryTest, Mpeg4VisualNeedsEsdsAsItsFirstChild) {
  // Unlike the avcC search, this one does not skip ahead: a valid "pasp" in front is enough to
  // lose the track.
  Load(VisualEntry("mp4v", 352, 288, Cat({Box("pasp", {U32(1), U32(1)}), EsdsBox({0x20, 0, true, {1}})})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
  Load(VisualEntry("mp4v", 352, 288, EsdsBox({0x20, 0x80, true, {1}})));  // stream dependence
  EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
}

TEST_F(VideoEntryTest, Mpeg4VisualWithoutDecoderSpecificInfoHasNoPrivate) {
  // The third value leaves the decoder specific info out of the esds. That is accepted, where a
  // missing avcC or d263 is Fatal.
  Load(VisualEntry("mp4v", 352, 288, EsdsBox({0x20, 0, false, {}})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_TRUE(track.codecPrivate.Empty());
}

TEST_F(VideoEntryTest, H263TakesD263) {
  const Bytes d263 = {'E', 'M', 'P', ' ', 0x00, 0x0A, 0x00};
  Load(VisualEntry("s263", 176, 144, Cat({Box("btrt", Zeros(12)), Box("d263", d263)})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("s263"));
  EXPECT_EQ(AsBytes(track.codecPrivate), d263);

  Load(VisualEntry("s263", 176, 144, Box("btrt", Zeros(12))));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Fatal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find d263 box."});
}

TEST_F(VideoEntryTest, FourCCTypesTakeTheFirstChildWhateverItIs) {
  const Bytes smi = Sequence(12, 0x40);
  // The private data is the first child's payload without its box header, and the "gama" after it
  // is ignored.
  Load(VisualEntry("SVQ3", 284, 240, Cat({Box("SMI ", smi), Box("gama", U32(0x00023333))})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), smi);
  EXPECT_EQ(track.widthOrChannels, 284u);

  const uint8_t extendedType[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // A uuid box has 16 more header bytes, the extended type, and these must not end up in the
  // private data.
  Load(VisualEntry("cvid", 160, 120, UuidBox(extendedType, {0xCA, 0xFE})));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(AsBytes(track.codecPrivate), (Bytes{0xCA, 0xFE}));
}

TEST_F(VideoEntryTest, AFourCCEntryWithoutChildrenHasNoPrivate) {
  // Whatever follows the entry in the file is not its child.
  Load(VisualEntry("cvid", 160, 120), Box("stts", Zeros(8)));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);
  // A few stray bytes that cannot hold a box header are no child either.
  Load(VisualEntry("DX50", 160, 120, Bytes{0, 0, 0}), Box("stts", Zeros(8)));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);
}

TEST_F(VideoEntryTest, AFourCCChildSmallerThanItsHeaderDropsTheTrack) {
  // A size of 4 is less than the 8 bytes of the header itself, so there is no payload length to
  // derive from it.
  Load(VisualEntry("cvid", 160, 120, RawBox(4, "ctab", Zeros(8))));
  EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
}

TEST_F(VideoEntryTest, TypesWithoutAFourCCValueAreDropped) {
  // The entry type alone decides, even with a valid avcC inside. "mp2v" is refused as an entry
  // type although an "mp4v" entry can end with that tag.
  for (const char* type : {"avc3", "hvc1", "jpeg", "mp2v", "tx3g"}) {
    SCOPED_TRACE(type);
    Load(VisualEntry(type, 320, 240, Box("avcC", kAvcConfig)));
    EXPECT_EQ(ParseVideo(), TrackOutcome::Dropped);
    EXPECT_TRUE(Messages().empty());
  }
}

}  // namespace
}  // namespace mp4test
