/*
 * Asks ReadTrackProperty for one key at a time on hand-built tracks and checks the result code,
 * the VARIANT type and the value. Most tests go through Read, which copies the value into an
 * Answer before the VARIANT is cleared. Tests start from VideoTrack or AudioTrack and change just
 * the fields in question, so a different answer comes from that change. The type already in the
 * VARIANT matters too, since the reader may refuse it.
 */
#include "codec/track_properties.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/oleauto.h"
#include "platform/wide_text.h"
#include "tests/codec/codec_fixture.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

// A VARIANT that clears itself.
struct Value {
  // VariantClear in the destructor frees whatever the type field names, so the type must be valid
  // from the start. Do not copy a Value: both copies would free the same string or array.
  Value() { VariantInit(&v); }
  ~Value() { VariantClear(&v); }
  VARIANT v;
};

// The fields that do not fit the returned type keep their defaults, so a refused key leaves number
// at 0 and the text and bytes empty.
struct Answer {
  HRESULT result = S_OK;
  VARTYPE type = VT_EMPTY;
  uint64_t number = 0;
  std::string text;  // strings, as UTF-8
  Bytes bytes;       // byte arrays
};

Answer Read(const Mp4Track* track, const char* key, VARTYPE preset = VT_EMPTY) {
  Value value;
  // Just the type is preset, with no value behind it. A preset string or array type is therefore
  // fit solely for calls that must be refused. A test that replaces a real string has to build its
  // own Value.
  value.v.vt = preset;
  const std::u16string name = Utf16FromUtf8(key);
  Answer answer;
  answer.result = ReadTrackProperty(track, AsWide(name.c_str()), &value.v);
  answer.type = value.v.vt;
  if (answer.result != S_OK) {
    // Without this the destructor would free a string or array through a pointer that was never
    // set. The type is saved in the answer first, so a test can still see that it was left alone.
    value.v.vt = VT_EMPTY;  // a preset type with nothing behind it
    return answer;
  }
  // The values share one union, so a member may be read just when the type names it.
  if (value.v.vt == VT_UI4) answer.number = value.v.ulVal;
  if (value.v.vt == VT_UI8) answer.number = value.v.ullVal;
  if (value.v.vt == VT_BSTR)
    answer.text = Utf8FromUtf16(BstrText(value.v.bstrVal));
  if (value.v.vt == (VT_ARRAY | VT_UI1)) {
    const SAFEARRAY* array = value.v.parray;
    EXPECT_EQ(array->cDims, 1);
    EXPECT_EQ(array->rgsabound[0].lLbound, 0);
    const uint8_t* data = static_cast<const uint8_t*>(array->pvData);
    // Copied out here because the array is destroyed with the Value on return.
    answer.bytes.assign(data, data + array->rgsabound[0].cElements);
  }
  return answer;
}

Mp4Track VideoTrack() {
  Mp4Track track;
  std::memcpy(track.language, "eng", 4);
  track.handlerType = FourCC("vide");
  track.codecTag = FourCC("avc1");
  track.displayWidth = 0x02808000;  // 640.5
  track.displayHeight = 360u << 16;
  track.widthOrChannels = 1280;
  track.heightOrSampleRate = 720;
  // With the run below, a frame lasts 512 / 12800 s = 0.04 s, the 40000000 ns that the duration
  // tests expect.
  track.timescale = 12800;
  track.timeToSample = {TimeRun{100, 512}};
  track.codecPrivate = SharedCopy({1, 2, 3});
  track.name = SharedCopy(Bytes{'V', 'i', 'd', 0xC3, 0xA9, 'o', 0});
  return track;
}

Mp4Track AudioTrack() {
  Mp4Track track;
  std::memcpy(track.language, "fra", 4);
  track.handlerType = FourCC("soun");
  track.codecTag = FourCC("mp4a");
  track.widthOrChannels = 2;
  // The same field holds a plain height for video but a 16.16 rate for audio, so 44100 goes into
  // the upper half.
  track.heightOrSampleRate = 44100u << 16;
  track.sampleRateHz = 44100;
  track.bitsPerSample = 16;
  track.timescale = 44100;
  track.timeToSample = {TimeRun{10, 1024}};
  return track;
}

TEST(TrackProperties, VideoKeys) {
  const Mp4Track track = VideoTrack();
  EXPECT_EQ(Read(&track, "Type").number, 1u);
  EXPECT_EQ(Read(&track, "Video.PixelWidth").number, 1280u);
  EXPECT_EQ(Read(&track, "Video.PixelHeight").number, 720u);
  // The stored 640.5 is 16.16 fixed point (0x0280 is 640, 0x8000 a half), and the fraction is cut
  // off, not rounded.
  EXPECT_EQ(Read(&track, "Video.DisplayWidth").number, 640u);
  EXPECT_EQ(Read(&track, "Video.DisplayHeight").number, 360u);
  const Answer duration = Read(&track, "DefaultDuration");
  EXPECT_EQ(duration.type, VT_UI8);
  EXPECT_EQ(duration.number, 40000000u);
  EXPECT_EQ(Read(&track, "CodecID").text, "V_MPEG4/ISO/AVC");
  EXPECT_EQ(Read(&track, "CodecPrivate").bytes, (Bytes{1, 2, 3}));
  EXPECT_EQ(Read(&track, "Name").text, "Vid\xC3\xA9o");
  EXPECT_EQ(Read(&track, "Language").text, "eng");
}

TEST(TrackProperties, RotationOnlyForAQuarterTurnOfAVideoTrack) {
  Mp4Track track = VideoTrack();
  // An unrotated track refuses the key instead of answering 0.
  EXPECT_EQ(Read(&track, "Video.Rotation").result, E_INVALIDARG);
  for (const uint32_t rotation : {90u, 180u, 270u}) {
    track.rotation = rotation;
    const Answer answer = Read(&track, "Video.Rotation");
    EXPECT_EQ(answer.type, VT_UI4);
    EXPECT_EQ(answer.number, rotation);
  }
  Mp4Track audio = AudioTrack();
  audio.rotation = 90;
  EXPECT_EQ(Read(&audio, "Video.Rotation").result, E_INVALIDARG);
}

TEST(TrackProperties, AudioKeys) {
  Mp4Track track = AudioTrack();
  EXPECT_EQ(Read(&track, "Type").number, 2u);
  EXPECT_EQ(Read(&track, "Audio.Channels").number, 2u);
  EXPECT_EQ(Read(&track, "Audio.SamplingFreq").number, 44100u);
  EXPECT_EQ(Read(&track, "Audio.BitDepth").number, 16u);
  EXPECT_EQ(Read(&track, "CodecID").text, "A_AAC");
  // The integer part of the 16.16 rate when no exact one was kept...
  track.sampleRateHz = 0;
  // 0x5622 is 22050 and 0x8000 a half, which is dropped. This field counts just because
  // sampleRateHz is 0.
  track.heightOrSampleRate = 0x56228000;
  EXPECT_EQ(Read(&track, "Audio.SamplingFreq").number, 22050u);
  // ...and the exact rate where 16.16 cannot hold it.
  track.sampleRateHz = 96000;
  // A 16.16 rate ends below 65536, so 96000 cannot be stored in it. The whole part here would read
  // as 65535, which shows that the exact rate wins.
  track.heightOrSampleRate = 0xFFFFFFFF;
  EXPECT_EQ(Read(&track, "Audio.SamplingFreq").number, 96000u);
}

TEST(TrackProperties, FamiliesAnswerOnlyForTheirHandler) {
  const Mp4Track audio = AudioTrack();
  const Mp4Track video = VideoTrack();
  for (const char* key : {"Video.PixelWidth", "Video.DisplayHeight", "DefaultDuration"})
    EXPECT_EQ(Read(&audio, key).result, E_INVALIDARG) << key;
  for (const char* key : {"Audio.Channels", "Audio.SamplingFreq", "Audio.BitDepth"})
    EXPECT_EQ(Read(&video, key).result, E_INVALIDARG) << key;
  // The text track keeps the video track's width of 1280, so the refusal below comes from the
  // handler and not from a missing value.
  Mp4Track text = VideoTrack();
  text.handlerType = FourCC("text");
  text.codecTag = FourCC("tx3g");
  EXPECT_EQ(Read(&text, "Type").number, 17u);
  EXPECT_EQ(Read(&text, "Video.PixelWidth").result, E_INVALIDARG);
  text.handlerType = FourCC("subp");
  EXPECT_EQ(Read(&text, "Type").number, 17u);
  text.handlerType = FourCC("hint");
  EXPECT_EQ(Read(&text, "Type").number, 0u);
}

TEST(TrackProperties, DefaultDurationNeedsAUniformTimeTable) {
  struct Case {
    std::vector<TimeRun> runs;
    uint64_t timescale;
    HRESULT result;
    uint64_t nanoseconds;
  };
  // One last sample may differ in length, as in {99, 512}, {1, 300}. Two odd samples at the end,
  // or an odd one in the middle, make the table uneven. The nanoseconds are truncated: 1001 *
  // 1000000000 / 30000 is 33366666.67 and reads as 33366666. The largest accepted delta, at
  // timescale 1, gives a result that needs 64 bits.
  const Case cases[] = {
      {{{100, 512}}, 12800, S_OK, 40000000},
      {{{99, 512}, {1, 300}}, 12800, S_OK, 40000000},
      {{{1000, 1001}}, 30000, S_OK, 33366666},
      {{{50, 512}, {2, 300}}, 12800, E_INVALIDARG, 0},
      {{{1, 512}, {1, 300}, {1, 512}}, 12800, E_INVALIDARG, 0},
      {{}, 12800, E_INVALIDARG, 0},
      {{{100, 512}}, 0, E_INVALIDARG, 0},                    // no media header
      {{{1, 0x7FFFFFFF}}, 1, S_OK, 0x7FFFFFFFull * 1000000000},
      {{{1, 0x80000000u}}, 90000, E_INVALIDARG, 0},          // negative for frame reading
  };
  for (const Case& c : cases) {
    Mp4Track track = VideoTrack();
    track.timeToSample = c.runs;
    track.timescale = c.timescale;
    const Answer answer = Read(&track, "DefaultDuration");
    EXPECT_EQ(answer.result, c.result) << c.runs.size() << " runs, timescale " << c.timescale;
    EXPECT_EQ(answer.number, c.nanoseconds);
  }
}

TEST(TrackProperties, ByteArraysAreCopiesAndEmptyWhenAbsent) {
  Mp4Track track = VideoTrack();
  track.codecPrivateAlt = SharedCopy({9, 8});
  EXPECT_EQ(Read(&track, "CodecPrivateAlt").bytes, (Bytes{9, 8}));
  track.codecPrivate.Reset();
  // One key now has no buffer and the other a buffer of length 0. Both answer S_OK with an empty
  // array, unlike "Name", which is refused in either state.
  track.codecPrivateAlt = SharedCopy({});
  for (const char* key : {"CodecPrivate", "CodecPrivateAlt"}) {
    const Answer answer = Read(&track, key);
    EXPECT_EQ(answer.result, S_OK) << key;
    EXPECT_EQ(answer.type, VT_ARRAY | VT_UI1) << key;
    EXPECT_TRUE(answer.bytes.empty()) << key;
  }
}

TEST(TrackProperties, APresetVariantTypeIsRefused) {
  const Mp4Track track = VideoTrack();
  // An array key is refused even when the preset type is the very one it would return, while a
  // number key accepts its own type.
  const Answer array = Read(&track, "CodecPrivate", VT_ARRAY | VT_UI1);
  EXPECT_EQ(array.result, E_FAIL);
  EXPECT_EQ(array.type, VT_ARRAY | VT_UI1);  // untouched
  EXPECT_EQ(Read(&track, "CodecPrivate", VT_UI4).result, E_FAIL);
  EXPECT_EQ(Read(&track, "Type", VT_BSTR).result, E_FAIL);
  EXPECT_EQ(Read(&track, "Type", VT_UI4).number, 1u);  // its own type is fine
  EXPECT_EQ(Read(&track, "DefaultDuration", VT_UI4).result, E_FAIL);
  EXPECT_EQ(Read(&track, "CodecID", VT_UI4).result, E_FAIL);
}

TEST(TrackProperties, AStringVariantIsReplaced) {
  const Mp4Track track = VideoTrack();
  Value value;
  const WCHAR old[] = WIDE("old text");
  value.v.vt = VT_BSTR;
  // The VARIANT owns this string, so it must come from the BSTR allocator: the reader replaces it,
  // and the Value frees the one that is there at the end.
  value.v.bstrVal = SysAllocStringLen(old, 8);
  ASSERT_EQ(ReadTrackProperty(&track, WIDE("Language"), &value.v), S_OK);
  EXPECT_EQ(BstrText(value.v.bstrVal), u"eng");
}

TEST(TrackProperties, NameOnlyWhenPresent) {
  Mp4Track track = VideoTrack();
  track.name = SharedCopy({'A', 'B', 0, 'C'});
  EXPECT_EQ(Read(&track, "Name").text, "AB");  // up to the terminator
  track.name = SharedCopy({'A', 'B'});
  EXPECT_EQ(Read(&track, "Name").text, "AB");  // none: the whole buffer
  // A terminator in first place and an empty buffer both make an empty name, which counts as no
  // name.
  for (const Bytes& name : {Bytes{0, 'A'}, Bytes{}}) {
    track.name = SharedCopy(name);
    EXPECT_EQ(Read(&track, "Name").result, E_INVALIDARG);
  }
  track.name.Reset();
  EXPECT_EQ(Read(&track, "Name").result, E_INVALIDARG);
}

TEST(TrackProperties, AnEmptyLanguageRefusesEveryLaterKey) {
  Mp4Track track = VideoTrack();
  // A zero first byte makes the string empty, although "ng" still follows it.
  track.language[0] = 0;
  EXPECT_EQ(Read(&track, "Language").result, E_INVALIDARG);
  EXPECT_EQ(Read(&track, "Unknown").result, E_INVALIDARG);
  // Keys tried before the language check still answer.
  EXPECT_EQ(Read(&track, "CodecID").text, "V_MPEG4/ISO/AVC");
  EXPECT_EQ(Read(&track, "Name").text, "Vid\xC3\xA9o");
}

TEST(TrackProperties, KeysAreExact) {
  const Mp4Track track = VideoTrack();
  // Near misses: other letter case, a trailing space, a cut or lengthened key, a bare family
  // prefix and the empty string. None may match by prefix or without regard to case.
  for (const char* key : {"codecid", "CodecId", "Type ", "Typ", "Video.", "", "CodecPrivateAltX", "FOURCCC"})
    EXPECT_EQ(Read(&track, key).result, E_INVALIDARG) << '"' << key << '"';
}

TEST(TrackProperties, PointerAndTrackErrors) {
  const Mp4Track track = VideoTrack();
  // A plain VARIANT is enough because none of these calls may store anything in it, as the last
  // check confirms.
  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(ReadTrackProperty(&track, nullptr, &value), E_POINTER);
  EXPECT_EQ(ReadTrackProperty(&track, WIDE("Type"), nullptr), E_POINTER);
  EXPECT_EQ(ReadTrackProperty(nullptr, WIDE("Type"), &value), E_FAIL);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

}  // namespace
}  // namespace mp4test
