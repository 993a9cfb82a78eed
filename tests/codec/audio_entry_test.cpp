/*
 * Checks how an audio sample entry becomes a codec tag, channel count, sample rate, sample size
 * and private codec data. Each test builds an entry in memory, hands it to Load, calls ParseAudio
 * and then looks at the fixture's track and scratch. The entry's own fields supply the basic
 * values, and for some codecs a child box such as "dac3" or "esds" replaces them or adds data. The
 * outcomes matter as much as the values: Kept, Dropped for a track that cannot be used, and Fatal
 * when the parse has to stop.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "codec/audio_entry.h"
#include "tests/codec/codec_fixture.h"

namespace mp4test {
namespace {

using AudioEntryTest = EntryTest;

// The 24 bits of "dac3": fscod, bsid 8, bsmod 0, acmod, lfeon, bit-rate code 10.
Bytes Dac3(uint32_t fscod, uint32_t acmod, uint32_t lfeon) {
  // From the top: fscod in bits 22-23, bsid from 17, bsmod from 14 (left 0), acmod from 11, lfeon
  // in bit 10, the bit-rate code from 5. Dac3(1, 7, 1) gives 0x503D40.
  return Box("dac3", U24((fscod << 22) | (8u << 17) | (acmod << 11) | (lfeon << 10) | (10u << 5)));
}

TEST_F(AudioEntryTest, VersionZeroFields) {
  SoundFields fields;
  fields.channels = 1;
  fields.sampleSize = 8;
  fields.rate = 0x56228000;  // 22050.5 Hz
  Load(SoundEntry("raw ", fields));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("raw "));
  EXPECT_EQ(track.widthOrChannels, 1u);
  EXPECT_EQ(track.bitsPerSample, 8u);
  EXPECT_EQ(track.heightOrSampleRate, 0x56228000u);
  // The rate field is 16.16 fixed point: 0x5622 is 22050 and 0x8000 is one half. The fixed value
  // keeps the half, the whole-number rate cuts it off.
  EXPECT_EQ(track.sampleRateHz, 22050u);
  EXPECT_EQ(scratch.samplesPerPacket, 0u);
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);
}

TEST_F(AudioEntryTest, VersionOneKeepsThePacketValues) {
  SoundFields fields;
  fields.version = 1;
  fields.samplesPerPacket = 1;
  fields.bytesPerPacket = 2;
  fields.bytesPerFrame = 6;
  fields.bytesPerSample = 2;
  Load(SoundEntry("sowt", fields));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  // The packet values go to scratch rather than the track, because they serve the later regrouping
  // and are not part of the result.
  EXPECT_EQ(scratch.samplesPerPacket, 1u);
  EXPECT_EQ(scratch.bytesPerPacket, 2u);
  EXPECT_EQ(scratch.bytesPerFrame, 6u);
  EXPECT_EQ(track.widthOrChannels, 2u);
  EXPECT_EQ(track.sampleRateHz, 44100u);
}

// Version 2 carries the rate as a double. The 16.16 field ends just below 65536, so 96000 becomes
// all ones there while sampleRateHz keeps it. Negative and NaN rates must be caught before the
// conversion, since casting them to an unsigned integer is undefined in C++; 1e300 is held at the
// maximum in both fields.
TEST_F(AudioEntryTest, VersionTwoRates) {
  struct Case {
    double rate;
    uint32_t fixed;
    uint32_t hz;
  };
  const Case cases[] = {
      {48000.0, 0xBB800000u, 48000},
      {22050.5, 0x56228000u, 22050},
      // Rates the 16.16 field cannot hold stay exact in sampleRateHz.
      {96000.0, 0xFFFFFFFFu, 96000},
      {192000.0, 0xFFFFFFFFu, 192000},
      {0.0, 0, 0},
      {-8000.0, 0, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0},
      {1e300, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    SoundFields fields;
    fields.version = 2;
    fields.channels = 3;  // the placeholder of version 2 entries
    // This old field says 1 Hz, and the channel field above says 3, so a parser that used either
    // one in place of the exact values would fail the checks below.
    fields.rate = 0x00010000;
    fields.exactRate = c.rate;
    fields.exactChannels = 6;
    Load(SoundEntry("sowt", fields));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.heightOrSampleRate, c.fixed);
    EXPECT_EQ(track.sampleRateHz, c.hz);
    EXPECT_EQ(track.widthOrChannels, 6u);
    EXPECT_EQ(track.bitsPerSample, 16u);
  }
}

TEST_F(AudioEntryTest, AFileEndingInsideTheFieldsFailsTheParse) {
  SoundFields fields;
  fields.version = 1;
  const Bytes entry = SoundEntry("sowt", fields);
  // In the QuickTime layout, counted from the box header, 20 bytes end right after the version and
  // revision, 34 end inside the rate and 50 inside the version 1 values. Each is Fatal, with no
  // message.
  for (size_t cut : {size_t{20}, size_t{34}, size_t{50}}) {
    SCOPED_TRACE(cut);
    Load(Bytes(entry.begin(), entry.begin() + cut));
    EXPECT_EQ(ParseAudio(), TrackOutcome::Fatal);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AudioEntryTest, Qdm2KeepsTheWholeEntry) {
  SoundFields fields;
  fields.version = 1;
  fields.samplesPerPacket = 2048;
  fields.bytesPerPacket = 1024;
  const Bytes entry = SoundEntry("QDM2", fields, Box("wave", {Box("frma", {Type("QDM2")}), Box("QDCA", Zeros(8))}));
  // The box placed after the entry shows that the copy stops at the entry's end: the private data
  // must equal the entry byte for byte, its header included.
  Load(entry, Box("stts", Zeros(8)));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("QDM2"));
  EXPECT_EQ(AsBytes(track.codecPrivate), entry);
  EXPECT_EQ(scratch.samplesPerPacket, 2048u);

  // One byte short, the entry can no longer be copied whole, and the parse fails rather than
  // keeping a part.
  Load(Bytes(entry.begin(), entry.end() - 1));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Fatal);
}

// The channel count is the number of full channels that acmod stands for, plus one when lfeon is
// set: acmod 7 has 5, so with lfeon it gives 6, and acmod 0 has 2, so it gives 3. The values from
// fscod and acmod replace the ones in the entry.
TEST_F(AudioEntryTest, Ac3TakesRateAndChannelsFromDac3) {
  struct Case {
    uint32_t fscod, acmod, lfeon;
    uint32_t fixed, hz, channels;
  };
  const Case cases[] = {
      {1, 7, 1, 0xAC440000u, 44100, 6}, {0, 2, 0, 0xBB800000u, 48000, 2}, {2, 1, 0, 0x7D000000u, 32000, 1},
      {0, 0, 1, 0xBB800000u, 48000, 3}, {0, 3, 0, 0xBB800000u, 48000, 3}, {0, 6, 0, 0xBB800000u, 48000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fscod << " " << c.acmod << " " << c.lfeon);
    Load(SoundEntry("ac-3", SoundFields{}, Dac3(c.fscod, c.acmod, c.lfeon)));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, FourCC("ac3 "));
    EXPECT_EQ(track.heightOrSampleRate, c.fixed);
    EXPECT_EQ(track.sampleRateHz, c.hz);
    EXPECT_EQ(track.widthOrChannels, c.channels);
    EXPECT_EQ(track.codecPrivate.Get(), nullptr);
  }
  // AC-3 reserves fscod 3, so there is no rate to take and the track is dropped.
  Load(SoundEntry("ac-3", SoundFields{}, Dac3(3, 2, 0)));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
}

TEST_F(AudioEntryTest, Ac3FindsDac3InsideWave) {
  // As ffmpeg's QuickTime writer stores it.
  Load(SoundEntry("ac-3", SoundFields{},
                  Cat({Box("chan", Zeros(12)), Box("wave", {Box("frma", {Type("ac-3")}), Dac3(1, 7, 1)})})));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.sampleRateHz, 44100u);
  // The default entry also yields 44100 Hz, so it is the six channels that prove "dac3" was read.
  EXPECT_EQ(track.widthOrChannels, 6u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AudioEntryTest, Ac3WithoutDac3FailsTheParse) {
  // Neither a child nor inside "wave"; one after the entry does not count.
  Load(SoundEntry("ac-3", SoundFields{}, Box("wave", {Box("frma", {Type("ac-3")})})), Dac3(1, 7, 1));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Fatal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find dac3 box."});
}

// The box holds two bytes where "dac3" needs three. The zeros behind the entry keep the file from
// ending there, so the result depends on the box size. A short box costs only this track, while a
// missing one is Fatal.
TEST_F(AudioEntryTest, Ac3WithAShortDac3IsDropped) {
  Load(SoundEntry("ac-3", SoundFields{}, Box("dac3", {U16(0x5010)})), Zeros(8));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
}

TEST_F(AudioEntryTest, Mpeg4AudioByObjectType) {
  struct Case {
    uint8_t objectType;
    uint32_t codecTag;            // 0: dropped
    uint32_t withExtensions = 0;  // the tag with the setting on, where it differs
  };
  const Case cases[] = {
      {0x3F, 0}, {0x40, FourCC("mp4a")}, {0x41, FourCC("mp4a")}, {0x42, 0}, {0x65, 0},
      {0x66, FourCC("mp4a")}, {0x67, FourCC("mp4a")}, {0x68, FourCC("mp4a")}, {0x69, 0, FourCC("mp3a")}, {0x6A, 0},
      {0x6B, FourCC("mp3a")}, {0x6C, 0}, {0xA4, 0}, {0xA5, 0, FourCC("ac3 ")}, {0xA6, 0, FourCC("ec-3")}, {0xA7, 0},
      {0xA9, 0, FourCC("dts ")}, {0xAA, 0}, {0xD2, 0}, {0xD3, FourCC("ac3 ")}, {0xD4, FourCC("dts ")},
      {0xD5, 0}, {0xDC, 0}, {0xDD, FourCC("vorb")}, {0xDE, FourCC("vorb")}, {0xDF, 0}, {0xFF, 0},
  };
  // As an AudioSpecificConfig these bytes hold frequency index 3, 48000 Hz, while the entry says
  // 44100. The rate check below therefore shows which of the two is used.
  const Bytes dsi = {0x11, 0x90};
  for (bool extensions : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << int{c.objectType} << (extensions ? " with the extensions" : ""));
      parser.extensions = extensions;
      Load(SoundEntry("mp4a", SoundFields{}, EsdsBox({c.objectType, 0, true, dsi})));
      const TrackOutcome outcome = ParseAudio();
      // Object type 0x69 is dropped with the setting off and becomes "mp3a" with it on; 0x6B
      // leaves withExtensions at 0 and expects "mp3a" both times.
      const uint32_t codecTag = extensions && c.withExtensions ? c.withExtensions : c.codecTag;
      if (codecTag == 0) {
        EXPECT_EQ(outcome, TrackOutcome::Dropped);
        continue;
      }
      ASSERT_EQ(outcome, TrackOutcome::Kept);
      EXPECT_EQ(track.codecTag, codecTag);
      EXPECT_EQ(AsBytes(track.codecPrivate), dsi);
      EXPECT_EQ(track.sampleRateHz, 44100u);  // the entry's rate, whatever the configuration says
    }
  }
}

// In these configurations the channel count is in bits 3 to 6 of the second byte: 0x10 gives 2 and
// 0x88 gives 1. It is taken from configurations of 2 or 5 bytes only.
TEST_F(AudioEntryTest, AacChannelsFromAPlainAudioSpecificConfig) {
  struct Case {
    Bytes config;
    uint32_t channels;
  };
  const Case cases[] = {
      {{0x12, 0x10}, 2},
      {{0x11, 0x88}, 1},
      {{0x12, 0x00}, 0},  // channelConfiguration 0 is taken as it is
      {{0x2B, 0x92, 0x08, 0x00, 0x00}, 2},
      {{0x12, 0x10, 0x56, 0xE5}, 5},  // other lengths keep the entry's count
      {{0x12}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config.size());
    SoundFields fields;
    // No configuration here yields 5, so a result of 5 means the entry's own count was kept.
    fields.channels = 5;
    Load(SoundEntry("mp4a", fields, EsdsBox({0x40, 0, true, c.config})));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.widthOrChannels, c.channels);
  }
}

TEST_F(AudioEntryTest, Mpeg4AudioEsdsInsideWaveOrMissing) {
  SoundFields fields;
  fields.version = 1;
  Load(SoundEntry("mp4a", fields,
                  Box("wave", {Box("frma", {Type("mp4a")}), Box("mp4a", {U32(0)}), EsdsBox({0x6B, 0, false, {}})})));
  // The search has to step over the small "mp4a" box inside "wave" to reach "esds". Without
  // decoder data the track is still kept, just with no private data.
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("mp3a"));
  EXPECT_EQ(track.codecPrivate.Get(), nullptr);

  Load(SoundEntry("mp4a", SoundFields{}, Box("chan", Zeros(12))));
  // Unlike a missing "dac3" or "damr", a missing "esds" drops the track quietly.
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(AudioEntryTest, TypesWithoutConfiguration) {
  struct Case {
    const char* type;
    TrackOutcome outcome;
    uint32_t codecTag;
    uint32_t bits;
  };
  const Case cases[] = {
      {"raw ", TrackOutcome::Kept, FourCC("raw "), 16},
      {"sowt", TrackOutcome::Kept, FourCC("sowt"), 16},
      {"ulaw", TrackOutcome::Kept, FourCC("ulaw"), 8},
      {"twos", TrackOutcome::Dropped, 0, 0},
      {"lpcm", TrackOutcome::Dropped, 0, 0},
      {"in24", TrackOutcome::Dropped, 0, 0},
      {"agsm", TrackOutcome::Dropped, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Load(SoundEntry(c.type, SoundFields{}, Box("chan", Zeros(12))));
    ASSERT_EQ(ParseAudio(), c.outcome);
    // A dropped track's tag and sample size are not compared, so the zeros in those rows are
    // fillers.
    if (c.outcome != TrackOutcome::Kept) continue;
    EXPECT_EQ(track.codecTag, c.codecTag);
    EXPECT_EQ(track.bitsPerSample, c.bits);
    EXPECT_EQ(track.codecPrivate.Get(), nullptr);
  }
  // 'm' 's' 0 'U': MPEG layer 3 under its WAVE format tag.
  Load(SoundEntry(std::string_view("ms\0U", 4), SoundFields{}));
  // The type has a zero byte in it, hence the explicit length of 4; a plain C string would stop
  // after "ms". "Qmp3" is a tag that RegroupAudioPackets later handles.
  EXPECT_EQ(ParseAudio(), TrackOutcome::Kept);
  EXPECT_EQ(track.codecTag, FourCC("Qmp3"));
  // The IMA ADPCM one is not supported.
  Load(SoundEntry(std::string_view("ms\0\x11", 4), SoundFields{}));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Dropped);
}

// The payload of "damr" becomes the private data without its box header. The entry claims 2
// channels, yet the track must report 1 for both AMR types.
TEST_F(AudioEntryTest, AmrTakesDamr) {
  const Bytes damr = {'E', 'M', 'P', ' ', 0x00, 0x00, 0x80, 0x00, 0x01};
  const std::pair<const char*, uint32_t> types[] = {{"samr", FourCC("samr")}, {"sawb", FourCC("sawb")}};
  for (const auto& [type, tag] : types) {
    SCOPED_TRACE(type);
    SoundFields fields;
    fields.channels = 2;
    fields.rate = 8000u << 16;
    Load(SoundEntry(type, fields, Box("damr", damr)));
    ASSERT_EQ(ParseAudio(), TrackOutcome::Kept);
    EXPECT_EQ(track.codecTag, tag);
    EXPECT_EQ(AsBytes(track.codecPrivate), damr);
    EXPECT_EQ(track.widthOrChannels, 1u);
  }
  // Without "damr" the parse stops with a message, even though the entry's own fields are
  // complete.
  Load(SoundEntry("samr", SoundFields{}, Box("chan", Zeros(12))));
  EXPECT_EQ(ParseAudio(), TrackOutcome::Fatal);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MP4: could not find damr box."});
}

}  // namespace
}  // namespace mp4test
