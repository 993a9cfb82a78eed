#include "codec/esds.h"

#include <gtest/gtest.h>

#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

// Reads `file` from its first byte with ReadEsds.
struct EsdsReader {
  explicit EsdsReader(const Bytes& file) : source(RecordingByteSource::Create(file)) {
    cursor.AttachSource(source.Get());
  }
  // Within an entry that reaches as far as its boxes claim, or that ends at `entryEnd`.
  bool Read() { return ReadEsds(cursor, info, dsi, BoxSpan{0, UINT64_MAX}); }
  bool ReadWithin(uint64_t entryEnd) { return ReadEsds(cursor, info, dsi, BoxSpan{0, entryEnd}); }

  hostkit::ComPtr<RecordingByteSource> source;
  ByteCursor cursor;
  EsInfo info;
  SharedBytesRef dsi;
};

// An esds whose DecoderSpecificInfo length is written with `lengthBytes`.
Bytes EsdsWithDsiLength(const Bytes& lengthBytes, const Bytes& dsi) {
  const Bytes config = Cat({U8(0x40), U8(0x15), U24(0), U32(0), U32(0), U8(5), lengthBytes, dsi});
  return FullBox("esds", 0, 0, {U8(3), U8(0), U16(1), U8(0), U8(4), U8(0), config});
}

TEST(ReadEsds, ReadsTheDescriptorFieldsAndDecoderSpecificInfo) {
  EsdsReader reader(EsdsBox({0x40, 0, true, {0x12, 0x10}}));
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.info.esId, 1);
  EXPECT_EQ(reader.info.objectTypeIndication, 0x40);
  EXPECT_EQ(reader.info.streamType, 0x15);
  EXPECT_EQ(reader.info.bufferSize, 0x1800u);
  EXPECT_EQ(reader.info.maxBitrate, 128000u);
  EXPECT_EQ(reader.info.avgBitrate, 96000u);
  EXPECT_EQ(AsBytes(reader.dsi), (Bytes{0x12, 0x10}));
}

TEST(ReadEsds, DescriptorLengthsOfOneToFourBytes) {
  struct Case {
    Bytes lengthBytes;
    size_t length;
  };
  const Case cases[] = {
      {{0x05}, 5},
      {{0x81, 0x01}, 129},
      {{0x80, 0x81, 0x00}, 128},
      {{0x80, 0x80, 0x80, 0x05}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Bytes dsi = Sequence(c.length, 1);
    EsdsReader reader(EsdsWithDsiLength(c.lengthBytes, dsi));
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(AsBytes(reader.dsi), dsi);
  }
}

TEST(ReadEsds, NeverReadsAFifthLengthByte) {
  // Four continuation bytes give 0; the byte after them is already the ES
  // identifier. A fifth length byte read would shift every later field.
  const Bytes config = Cat({U8(0x40), U8(0x15), U24(0), U32(0), U32(0), U8(5), U8(2), U8(0xAA), U8(0xBB)});
  const Bytes file = FullBox("esds", 0, 0, {U8(3), Bytes{0x80, 0x80, 0x80, 0x80}, U16(0x002A), U8(0), U8(4),
                                            U8(config.size()), config});
  EsdsReader reader(file);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.info.esId, 0x2A);
  EXPECT_EQ(reader.info.objectTypeIndication, 0x40);
  EXPECT_EQ(AsBytes(reader.dsi), (Bytes{0xAA, 0xBB}));

  // The same in the DecoderSpecificInfo length: an empty payload, nothing more read.
  EsdsReader empty(EsdsWithDsiLength({0x80, 0x80, 0x80, 0x80}, {0x07}));
  ASSERT_TRUE(empty.Read());
  ASSERT_NE(empty.dsi.Get(), nullptr);
  EXPECT_EQ(empty.dsi.Length(), 0u);
}

TEST(ReadEsds, RejectsTheOptionalFieldsTheFlagsAnnounce) {
  // Stream dependence, URL and OCR stream: fields that are not read.
  for (uint8_t flags : {0x80, 0x40, 0x20}) {
    SCOPED_TRACE(flags);
    EsdsReader reader(EsdsBox({0x40, flags, true, {0x12, 0x10}}));
    EXPECT_FALSE(reader.Read());
  }
  // The stream priority bits are fine.
  EsdsReader priority(EsdsBox({0x40, 0x1F, true, {0x12, 0x10}}));
  EXPECT_TRUE(priority.Read());
}

TEST(ReadEsds, WithoutDecoderSpecificInfoKeepsTheCallersBuffer) {
  EsdsReader reader(EsdsBox({0x20, 0, false, {}}));
  const Bytes before = {9, 9};
  reader.dsi = SharedCopy(before);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.info.objectTypeIndication, 0x20);
  EXPECT_EQ(AsBytes(reader.dsi), before);
}

TEST(ReadEsds, AnEsdsEndingAfterTheDecoderConfigHasNoDecoderSpecificInfo) {
  // A box that ends right after the bit rates; the byte after it (5) belongs
  // to the next box and must not be taken for a DecoderSpecificInfo tag.
  const Bytes esds = FullBox("esds", 0, 0, {U8(3), U8(20), U16(1), U8(0), U8(4), U8(13), U8(0x6B), U8(0x15),
                                            U24(0), U32(0), U32(0)});
  EsdsReader reader(Cat({esds, Bytes{5, 2, 0xAA, 0xBB}}));
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.info.objectTypeIndication, 0x6B);
  EXPECT_EQ(reader.dsi.Get(), nullptr);
}

TEST(ReadEsds, FindsTheEsdsInsideAWaveBox) {
  const Bytes wave = Box("wave", {Box("frma", {Type("mp4a")}), Box("mp4a", {U32(0)}),
                                  EsdsBox({0x6B, 0, true, {1, 2, 3}})});
  EsdsReader reader(wave);
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader.info.objectTypeIndication, 0x6B);
  EXPECT_EQ(AsBytes(reader.dsi), (Bytes{1, 2, 3}));

  EsdsReader noEsds(Box("wave", {Box("frma", {Type("mp4a")})}));
  EXPECT_FALSE(noEsds.Read());
}

TEST(ReadEsds, FailsUnlessTheFirstBoxIsEsdsOrWave) {
  EsdsReader other(Cat({Box("pasp", {U32(1), U32(1)}), EsdsBox({})}));
  EXPECT_FALSE(other.Read());
  // A first descriptor that is not an ES_Descriptor: its two bytes are the ES identifier.
  const Bytes config = Cat({U8(0x40), U8(0x15), U24(0), U32(0), U32(0)});
  EsdsReader bare(FullBox("esds", 0, 0, {U8(0x10), U16(0x0107), U8(4), U8(config.size()), config}));
  ASSERT_TRUE(bare.Read());
  EXPECT_EQ(bare.info.esId, 0x0107);
  EXPECT_EQ(bare.info.esFlags, 0);
  // A second descriptor other than a DecoderConfigDescriptor.
  EsdsReader noConfig(FullBox("esds", 0, 0, {U8(3), U8(5), U16(1), U8(0), U8(6), U8(1), U8(2)}));
  EXPECT_FALSE(noConfig.Read());
}

TEST(ReadEsds, ADecoderSpecificInfoMustFitItsBoxes) {
  // Claims 200 bytes in a box that holds 3.
  EsdsReader overrun(EsdsWithDsiLength(DescriptorLength(200, 2), {1, 2, 3}));
  EXPECT_FALSE(overrun.Read());
  // Fits the esds box but not the entry around it.
  const Bytes esds = EsdsWithDsiLength({0x03}, {1, 2, 3});
  EsdsReader entry(esds);
  EXPECT_FALSE(entry.ReadWithin(esds.size() - 1));
  EsdsReader exact(esds);
  EXPECT_TRUE(exact.ReadWithin(esds.size()));
}

TEST(ReadEsds, ALengthTheFileCannotHoldSizesNothing) {
  // The box and the descriptor claim about 256 MB of a tiny file.
  Bytes esds = EsdsWithDsiLength(DescriptorLength(0x0FFFFFF0, 4), {1, 2, 3});
  esds[0] = 0x7F;
  EsdsReader reader(esds);
  EXPECT_FALSE(reader.Read());
  EXPECT_EQ(reader.dsi.Get(), nullptr);
  for (const ReadCall& call : reader.source->Calls()) EXPECT_LE(call.requested, ByteCursor::kWindowSize);
}

TEST(ReadEsds, FailsAtTheEndOfTheFile) {
  const Bytes esds = EsdsBox({});
  for (size_t cut : {size_t{4}, size_t{14}, size_t{25}, esds.size() - 8}) {
    SCOPED_TRACE(cut);
    EsdsReader reader(Bytes(esds.begin(), esds.begin() + cut));
    EXPECT_FALSE(reader.Read());
  }
}

}  // namespace
}  // namespace mp4test
