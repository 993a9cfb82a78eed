/*
 * Builds "trak" boxes and checks what the track parser takes from the header, edit list, handler,
 * media header and data references. Most tests call Walk, which enters one trak and runs WalkTrack
 * without the step that completes a track; the last group parses whole built files to see which
 * tracks stay in the movie. The boxes depend on one another: edit offsets need the timescales of
 * the movie and the media, and a sample description needs the references read before it. Several
 * tests therefore change the order of sibling boxes or set the movie timescale by hand.
 */
#include "box/track_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "box/movie_box.h"
#include "tests/box/movie_parse.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Version 1 widens the two times and the duration to 64 bits, which moves the later fields by 12
// bytes. The nine matrix values follow, with the translation in the seventh and eighth. Positions
// and sizes are 16.16 fixed point, while the last matrix value is 2.30, where 0x40000000 is 1.
Bytes TrackHeader(uint8_t version, int32_t x, int32_t y, uint32_t width, uint32_t height) {
  const Bytes times = version == 1 ? Cat({U64(1), U64(2), U32(7), U32(0), U64(9)}) : Cat({U32(1), U32(2), U32(7), U32(0), U32(9)});
  return FullBox("tkhd", version, 3, {times, Zeros(16), U32(0x10000), U32(0), U32(0), U32(0), U32(0x10000), U32(0),
                                      I32(x), I32(y), U32(0x40000000), U32(width), U32(height)});
}

// The default language is "eng" in packed form: 5 * 1024 + 14 * 32 + 7 = 0x15C7.
Bytes MediaHeader(uint32_t timescale, uint16_t language = 0x15C7) {
  return FullBox("mdhd", 0, 0, {U32(0), U32(0), U32(timescale), U32(0), U16(language), U16(0)});
}

// The name is written as given, with no count byte or terminator added, since the tests differ in
// just that.
Bytes Handler(std::string_view type, const Bytes& name) {
  return FullBox("hdlr", 0, 0, {U32(0), Type(type), Zeros(12), name});
}

Bytes EditList(uint8_t version, std::initializer_list<EditEntry> entries) {
  Bytes body = U32(static_cast<uint32_t>(entries.size()));
  for (const EditEntry& e : entries) {
    // Version 1 entries have a 64-bit duration and media time, but the rate keeps its 32 bits. The
    // media time is widened as a signed value first, so -1 fills all 8 bytes with ones and still
    // marks an empty edit.
    if (version == 1)
      Append(body, Cat({U64(e.segmentDuration), U64(static_cast<uint64_t>(int64_t{e.mediaTime})), U32(e.rate)}));
    else
      Append(body, Cat({U32(e.segmentDuration), I32(e.mediaTime), U32(e.rate)}));
  }
  return FullBox("elst", version, 0, body);
}

// Walks one trak built from `children` (the completion step is not run).
TrackOutcome Walk(MovieParser& movie) { return WalkTrack(movie.parser, movie.track, movie.scratch, movie.EnterBox()); }

TEST(TrackHeaderTest, KeepsTranslationAndDisplaySize) {
  for (uint8_t version : {0, 1}) {
    // The translation differs in sign and size between x and y, so a swapped pair or a lost sign
    // shows.
    MovieParser movie(Box("trak", {TrackHeader(version, -5 * 65536, 20 * 65536, 320u << 16, 180u << 16)}));
    EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
    EXPECT_EQ(movie.track.translationX, -5 * 65536);
    EXPECT_EQ(movie.track.translationY, 20 * 65536);
    EXPECT_EQ(movie.track.displayWidth, 320u << 16);
    EXPECT_EQ(movie.track.displayHeight, 180u << 16);
  }
}

// Takes the four matrix values that turn and scale the picture; the translation stays 0 and the
// display size is 640 by 360.
Bytes RotatedHeader(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return FullBox("tkhd", 0, 3, {U32(1), U32(2), U32(7), U32(0), U32(9), Zeros(16), U32(a), U32(b), U32(0), U32(c),
                                U32(d), U32(0), U32(0), U32(0), U32(0x40000000), U32(640u << 16), U32(360u << 16)});
}

TEST(TrackHeaderTest, QuarterTurnsOfTheMatrixAreTheRotationOnlyWithExtensions) {
  constexpr uint32_t kOne = 0x10000;
  // -1 in 16.16 fixed point.
  constexpr uint32_t kMinusOne = 0xFFFF0000;
  struct Case {
    uint32_t a, b, c, d;
    uint32_t rotation;
  };
  // The four exact quarter turns give an angle, and the other matrices here count as no rotation.
  // (0, 1, -1, 0) is 90 degrees, while (0, 1, 1, 0) swaps the axes without the sign change and so
  // mirrors the picture. 0xB504 is about 0.7071, the sine and cosine of 45 degrees.
  const Case cases[] = {
      {kOne, 0, 0, kOne, 0},
      {0, kOne, kMinusOne, 0, 90},
      {kMinusOne, 0, 0, kMinusOne, 180},
      {0, kMinusOne, kOne, 0, 270},
      {0, kOne, kOne, 0, 0},                   // a mirror
      {0, 2 * kOne, 2 * kMinusOne, 0, 0},      // turned and scaled
      {0xB504, 0xFFFF4AFC, 0xB504, 0xB504, 0},  // 45 degrees
      {kMinusOne, 0, 0, kOne, 0},              // flipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    for (const bool extensions : {false, true}) {
      MovieParser movie(Box("trak", {RotatedHeader(c.a, c.b, c.c, c.d)}));
      movie.parser.extensions = extensions;
      EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
      // Without extensions the matrix has no effect on the rotation, whatever it holds.
      EXPECT_EQ(movie.track.rotation, extensions ? c.rotation : 0u);
      // A quarter turn does not swap the display size; it stays as stored.
      EXPECT_EQ(movie.track.displayWidth, 640u << 16);
    }
  }
}

TEST(TrackHeaderTest, TruncatedHeaderIsFatal) {
  // A version 0 header has 80 bytes after the version word, and the tkhd size of 92 allows for
  // them, but the file ends after 30.
  MovieParser movie(Cat({U32(100), Type("trak"), U32(92), Type("tkhd"), U32(0), Zeros(30)}));
  EXPECT_EQ(Walk(movie), TrackOutcome::Fatal);
}

// Edit durations count in the movie timescale, whereas media times and the expected offset count
// in the media timescale.
struct EditCase {
  const char* name;
  Bytes elst;
  uint64_t movieTimescale;
  uint32_t mediaTimescale;
  int64_t expected;
};

TEST(EditListTest, EditOffsets) {
  // A single edit gives its media time negated. A leading empty edit gives its length in media
  // units, less the start of the edit after it: 600 / 600 * 48000 - 3840 = 44160, and 6 / 600 *
  // 48000 - 3840 = -3360. A second empty edit takes nothing off. An empty edit at another rate
  // than 1, or without a movie timescale, leaves 0, and the media start after the half-rate one is
  // ignored as well. A delay beyond INT64_MAX stays at that limit, and the following start is not
  // subtracted.
  const EditCase cases[] = {
      {"one edit into the media", EditList(0, {{1000, 1024, 0x10000}}), 600, 48000, -1024},
      {"one edit at media time 0", EditList(0, {{1000, 0, 0x10000}}), 600, 48000, 0},
      {"one edit at media time -1", EditList(0, {{1000, -1, 0x10000}}), 600, 48000, 0},
      {"one 64-bit edit", EditList(1, {{1000, 2048, 0x10000}}), 600, 48000, -2048},
      {"empty edit, then media", EditList(0, {{600, -1, 0x10000}, {1000, 0, 0x10000}}), 600, 48000, 48000},
      {"empty edit, then media from 3840", EditList(0, {{600, -1, 0x10000}, {1000, 3840, 0x10000}}), 600, 48000,
       44160},
      {"empty edit, then another empty edit", EditList(0, {{600, -1, 0x10000}, {1000, -1, 0x10000}}), 600, 48000,
       48000},
      {"empty edit shorter than the media start", EditList(0, {{6, -1, 0x10000}, {1000, 3840, 0x10000}}), 600,
       48000, -3360},
      {"64-bit empty edit, then media", EditList(1, {{600, -1, 0x10000}, {1000, 3840, 0x10000}}), 600, 48000, 44160},
      {"empty edit at rate one half", EditList(0, {{600, -1, 0x8000}, {1000, 0, 0x10000}}), 600, 48000, 0},
      {"empty edit at rate one half, then media", EditList(0, {{600, -1, 0x8000}, {1000, 3840, 0x10000}}), 600,
       48000, 0},
      {"empty edit without a movie timescale", EditList(0, {{600, -1, 0x10000}, {1000, 0, 0x10000}}), 0, 48000, 0},
      {"empty edit too long to hold", EditList(0, {{0xFFFFFFFF, -1, 0x10000}, {1, 0, 0x10000}}), 1, 0xFFFFFFFF,
       INT64_MAX},
      {"empty edit too long to hold, then media", EditList(0, {{0xFFFFFFFF, -1, 0x10000}, {1, 5, 0x10000}}), 1,
       0xFFFFFFFF, INT64_MAX},
      {"three edits", EditList(0, {{500, 1024, 0x10000}, {500, 7168, 0x10000}, {1000, 13312, 0x10000}}), 600, 48000,
       0},
  };
  for (const EditCase& c : cases) {
    // The media timescale may be read after the edit list, so an empty edit has to be held until
    // both are known. Either order must give the same offset.
    for (bool editsFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (editsFirst ? ", edts first" : ", mdia first"));
      const Bytes edits = Box("edts", {c.elst});
      const Bytes media = Box("mdia", {MediaHeader(c.mediaTimescale)});
      MovieParser movie(Box("trak", {editsFirst ? edits : media, editsFirst ? media : edits}));
      // No mvhd is parsed here, so the test supplies the timescale that ParseMovie would have set.
      movie.parser.movieTimescale = c.movieTimescale;
      EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
      EXPECT_EQ(movie.track.editOffset, c.expected);
    }
  }
}

TEST(EditListTest, FourEditsLeaveTheOffsetAndTheLastShortListDecides) {
  const EditEntry edit{100, 512, 0x10000};
  // The first list sets -512, and the list of four changes nothing, not even back to 0.
  MovieParser fourAfterOne(Box("trak", {Box("edts", {EditList(0, {edit}), EditList(0, {edit, edit, edit, edit})}),
                                        Box("mdia", {MediaHeader(1000)})}));
  EXPECT_EQ(Walk(fourAfterOne), TrackOutcome::Kept);
  EXPECT_EQ(fourAfterOne.track.editOffset, -512);

  // A later short list replaces a pending empty edit.
  MovieParser oneAfterEmpty(Box("trak", {Box("edts", {EditList(0, {{600, -1, 0x10000}, {10, 0, 0x10000}}),
                                                      EditList(0, {{100, 7, 0x10000}})}),
                                         Box("mdia", {MediaHeader(48000)})}));
  oneAfterEmpty.parser.movieTimescale = 600;
  EXPECT_EQ(Walk(oneAfterEmpty), TrackOutcome::Kept);
  // The 48000 units of the empty edit must be gone; if they were still pending, reading the media
  // timescale afterwards would bring them back.
  EXPECT_EQ(oneAfterEmpty.track.editOffset, -7);
}

// The count promises two entries; the first is complete and the second ends after its duration.
TEST(EditListTest, TruncatedEntryIsFatal) {
  MovieParser movie(Cat({U32(100), Type("trak"), U32(92), Type("edts"), U32(84), Type("elst"), U32(0), U32(2),
                         U32(600), I32(-1), U32(0x10000), U32(5)}));
  EXPECT_EQ(Walk(movie), TrackOutcome::Fatal);
}

struct NameCase {
  const char* label;
  Bytes nameBytes;
  Bytes expected;  // the whole buffer
};

TEST(HandlerTest, NamesAreZeroTerminated) {
  // One zero is added behind whatever is kept. A count byte that matches the remaining length is
  // removed, so "Video" comes out without it. A count of 5 before 7 characters is no count, and
  // the bytes stay as they are. A name that already ends in zero has two afterwards.
  const NameCase cases[] = {
      {"counted", PString("Video"), Cat({Text("Video"), U8(0)})},
      {"terminated", CString("Sound Handler"), Cat({Text("Sound Handler"), U8(0), U8(0)})},
      {"count byte that does not match", Cat({U8(5), Text("Videos!")}), Cat({U8(5), Text("Videos!"), U8(0)})},
      {"plain, no terminator", Text("abc"), Cat({Text("abc"), U8(0)})},
      {"no name", Bytes{}, U8(0)},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    MovieParser movie(Box("trak", {Box("mdia", {Handler("vide", c.nameBytes)})}));
    EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
    EXPECT_EQ(movie.track.handlerType, FourCC("vide"));
    EXPECT_EQ(AsString(movie.track.name), std::string(c.expected.begin(), c.expected.end()));
  }
}

TEST(HandlerTest, TooShortOrAbsurdBoxesGiveAnEmptyName) {
  // 20 payload bytes: the fixed fields already run into the next box.
  MovieParser shortBox(Box("trak", {Box("mdia", {FullBox("hdlr", 0, 0, {U32(0), Type("soun"), Zeros(8)}),
                                                 MediaHeader(44100)})}));
  // The fixed fields take 24 bytes, 4 more than the box has. The walk still returns Kept, with the
  // handler type it read before the overrun.
  EXPECT_EQ(Walk(shortBox), TrackOutcome::Kept);
  EXPECT_EQ(shortBox.track.handlerType, FourCC("soun"));
  // An empty name is one zero byte, not a buffer of length 0.
  EXPECT_EQ(AsString(shortBox.track.name), std::string(1, '\0'));

  // A handler claiming far more than the file holds is not read as a name.
  MovieParser absurd(Cat({U32(0x7FFFFFF0), Type("trak"), U32(0x7FFFFFE8), Type("mdia"), U32(0x7FFFFFE0),
                          Type("hdlr"), U32(0), U32(0), Type("vide"), Zeros(12), Text("name")}));
  // The enclosing boxes claim about 2 GB as well, and reaching the real end of the file behind the
  // handler is not an error here.
  EXPECT_EQ(Walk(absurd), TrackOutcome::Kept);
  EXPECT_EQ(absurd.track.handlerType, FourCC("vide"));
  EXPECT_EQ(AsString(absurd.track.name), std::string(1, '\0'));
}

// With extensions the handler type itself is replaced, so code that tests for "text" later covers
// these tracks without knowing "sbtl".
TEST(HandlerTest, SubtitleHandlerIsTextOnlyWithExtensions) {
  for (bool extensions : {false, true}) {
    MovieParser movie(Box("trak", {Box("mdia", {Handler("sbtl", CString("SubtitleHandler"))})}));
    movie.parser.extensions = extensions;
    EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
    EXPECT_EQ(movie.track.handlerType, extensions ? FourCC("text") : FourCC("sbtl"));
  }
}

TEST(MediaHeaderTest, Languages) {
  struct Case {
    uint16_t stored;
    const char* expected;
  };
  // Values from 0x400 on pack three letters of 5 bits each, with 1 for a: 0x15C7 is 5, 14, 7, or
  // "eng". Smaller values are numeric language codes looked up in a table, where 19 and 33 both
  // give "zho", and a number without an entry gives "und". In 0x0400 the second and third fields
  // are 0, and in 0x1BFF they are 31, so neither spells three letters.
  const Case cases[] = {
      {0x15C7, "eng"}, {0x55C4, "und"}, {0x95C7, "eng"},  // the top bit is padding
      {0, ""},                                            // empty until the track is completed
      {1, "fra"},      {2, "deu"},      {11, "jpn"},      {19, "zho"},  {33, "zho"}, {94, "epo"},
      {95, "und"},     {127, "und"},    {128, "cym"},     {151, "nno"}, {152, "und"}, {0x3FF, "und"},
      {0x7FFF, "und"},                                    // unspecified
      {0x0400, "und"}, {0x1BFF, "und"},                   // fields outside a to z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    MovieParser movie(Box("trak", {Box("mdia", {MediaHeader(1000, c.stored)})}));
    EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
    EXPECT_STREQ(movie.track.language, c.expected);
    EXPECT_EQ(movie.track.timescale, 1000u);
  }
}

TEST(MediaHeaderTest, Version1AndZeroTimescale) {
  // The 64-bit times put the timescale 8 bytes further back than in version 0, and the 64-bit
  // duration moves the language by 4 more.
  MovieParser version1(Box("trak", {Box("mdia", {FullBox("mdhd", 1, 0, {U64(0), U64(0), U32(90000), U64(5), U16(0x15C7), U16(0)})})}));
  EXPECT_EQ(Walk(version1), TrackOutcome::Kept);
  EXPECT_EQ(version1.track.timescale, 90000u);
  EXPECT_STREQ(version1.track.language, "eng");

  MovieParser zero(Box("trak", {Box("mdia", {MediaHeader(0)})}));
  // A zero media timescale ends the whole parse and does not merely drop the track.
  EXPECT_EQ(Walk(zero), TrackOutcome::Fatal);
  EXPECT_THAT(zero.Messages(), ElementsAre("MP4: mdhd timescale is zero."));
}

// The count is separate from the entries so that it can promise more than are there.
Bytes DataInformation(const Bytes& entries, uint32_t count) {
  return Box("minf", {Box("dinf", {FullBox("dref", 0, 0, {U32(count), entries})})});
}

TEST(DataReferenceTest, SelfContainedFlagPerEntry) {
  // Flag bit 0 marks a reference to the file itself and counts for the types "url " and "alis".
  // The "abcd" payload has the same four bytes as a version word with that flag, yet its entry is
  // 0, so the flag is not taken from an unknown type.
  const Bytes entries = Cat({FullBox("url ", 0, 1, Bytes{}), FullBox("url ", 0, 0, Text("http://x/\0")),
                             FullBox("alis", 0, 1, Bytes{}), FullBox("cios", 0, 0, Bytes{}), Box("abcd", U32(1))});
  MovieParser movie(Box("trak", {Box("mdia", {DataInformation(entries, 5)})}));
  EXPECT_EQ(Walk(movie), TrackOutcome::Kept);
  EXPECT_EQ(movie.scratch.dataReferences, (std::vector<uint8_t>{1, 0, 1, 0, 0}));
}

TEST(DataReferenceTest, EntriesAreReadByCountUntilTheDataEnds) {
  // Two dref boxes add up; a count beyond the entries reads on and fails at the end.
  MovieParser twoBoxes(Box("trak", {Box("mdia", {Box("minf", {Box("dinf", {
      FullBox("dref", 0, 0, {U32(1), FullBox("url ", 0, 1, Bytes{})}),
      FullBox("dref", 0, 0, {U32(1), FullBox("url ", 0, 0, Bytes{})})})})})}));
  EXPECT_EQ(Walk(twoBoxes), TrackOutcome::Kept);
  EXPECT_EQ(twoBoxes.scratch.dataReferences, (std::vector<uint8_t>{1, 0}));

  MovieParser tooMany(Box("trak", {Box("mdia", {DataInformation(FullBox("url ", 0, 1, Bytes{}), 3)})}));
  EXPECT_EQ(Walk(tooMany), TrackOutcome::Fatal);
}

// The fixed fields add up to 78 bytes (6 + 2 + 16 + 2 + 2 + 50), so the avcC starts where the
// child boxes of a video entry are expected.
Bytes EntryWithIndex(uint16_t dataReferenceIndex) {
  return Box("avc1", {Zeros(6), U16(dataReferenceIndex), Zeros(16), U16(64), U16(48), Zeros(50),
                      Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF})});
}

// Reference 1 is self-contained and reference 2 points elsewhere. `tablesFirst` puts the sample
// tables before the references they depend on.
Bytes VideoTrack(uint16_t dataReferenceIndex, bool tablesFirst = false) {
  const Bytes references = Box("dinf", {FullBox("dref", 0, 0, {U32(2), FullBox("url ", 0, 1, Bytes{}),
                                                              FullBox("url ", 0, 0, Bytes{})})});
  const Bytes tables = Box("stbl", {FullBox("stsd", 0, 0, {U32(1), EntryWithIndex(dataReferenceIndex)})});
  return Box("trak", {Box("mdia", {Handler("vide", CString("V")), MediaHeader(1000),
                                   Box("minf", {tablesFirst ? tables : references, tablesFirst ? references : tables})})});
}

// The index counts from 1. Index 1 finds the self-contained entry and the track is kept. Index 2
// is valid but its media lies in another file, so the track is dropped without a message. 0 and 3
// lie outside the list of two and are reported.
TEST(DataReferenceTest, SampleDescriptionIndexIsChecked) {
  MovieParser selfContained(VideoTrack(1));
  EXPECT_EQ(Walk(selfContained), TrackOutcome::Kept);
  EXPECT_EQ(selfContained.track.codecTag, FourCC("avc1"));

  MovieParser elsewhere(VideoTrack(2));
  EXPECT_EQ(Walk(elsewhere), TrackOutcome::Dropped);
  EXPECT_THAT(elsewhere.Messages(), IsEmpty());

  for (uint16_t index : {0, 3}) {
    MovieParser invalid(VideoTrack(index));
    EXPECT_EQ(Walk(invalid), TrackOutcome::Dropped);
    EXPECT_THAT(invalid.Messages(), ElementsAre("MP4: invalid data_reference_index in stsd."));
  }

  // Sample tables before the data references: the list is still empty.
  MovieParser tablesFirst(VideoTrack(1, true));
  EXPECT_EQ(Walk(tablesFirst), TrackOutcome::Dropped);
  EXPECT_THAT(tablesFirst.Messages(), ElementsAre("MP4: invalid data_reference_index in stsd."));
}

// Sizes 10, 12 and 14 make the table easy to recognise, and the name tells which track stayed in
// the list.
TrackSpec SmallVideo(const std::string& name) {
  TrackSpec video;
  video.handlerName = name;
  video.sampleEntries = {VideoSampleEntry("avc1", 64, 48, Box("avcC", Bytes{1, 0x42, 0, 0x1E, 0xFF}))};
  video.samples = {Bytes(10, 1), Bytes(12, 2), Bytes(14, 3)};
  return video;
}

TEST(ParseTrackTest, DroppedTracksLeaveNoTraceAndTheNextIsRead) {
  TrackSpec hint = SmallVideo("hint");
  // A handler the parser does not support, placed between two good tracks so that removing it must
  // not disturb either neighbour.
  hint.handler = "hint";
  MovieSpec plan;
  plan.tracks = {SmallVideo("first"), hint, SmallVideo("second")};
  // A trak with a header and media but no sample table.
  plan.moreMovie = Box("trak", {TrackHeader(0, 0, 0, 0, 0), Box("mdia", {Handler("vide", CString("x")), MediaHeader(1000)})});
  MovieParser movie(BuildMovieFile(plan).bytes);
  ASSERT_TRUE(movie.ParseMovieBox());
  EXPECT_THAT(movie.Messages(), IsEmpty());
  ASSERT_EQ(movie.parser.movie.tracks.Count(), 2u);
  // One of the two zeros was stored with the name in the file, the other is added by the parser.
  EXPECT_EQ(AsString(movie.parser.movie.tracks[0].name), std::string("first") + '\0' + '\0');
  EXPECT_EQ(AsString(movie.parser.movie.tracks[1].name), std::string("second") + '\0' + '\0');
  // Anything left over from the dropped hint track would show as extra or refused sizes here.
  EXPECT_EQ(movie.parser.movie.tracks[1].sampleSizes, (std::vector<uint32_t>{10, 12, 14}));
}

TEST(ParseTrackTest, ABadDataReferenceIndexDropsThatTrackOnly) {
  // A phone recording: video, the camera's "meta" track, audio.
  TrackSpec metadata;
  metadata.handler = "meta";
  metadata.handlerName = "meta";
  // This entry's data reference index is the one reported below; the video and audio entries are
  // valid.
  metadata.sampleEntries = {PhoneMetadataEntry()};
  metadata.samples = {Bytes(20, 4), Bytes(20, 5)};
  TrackSpec audio;
  audio.handler = "soun";
  audio.handlerName = "audio";
  audio.sampleEntries = {SoundSampleEntry("sowt", 2, 16, 8000)};
  audio.samples = {Bytes(400, 6)};
  MovieSpec plan;
  plan.tracks = {SmallVideo("video"), metadata, audio};
  const Bytes file = BuildMovieFile(plan).bytes;
  for (bool extensions : {false, true}) {
    SCOPED_TRACE(extensions ? "extensions on" : "extensions off");
    MovieParser movie(file);
    movie.parser.extensions = extensions;
    ASSERT_TRUE(movie.ParseMovieBox());
    // One message, although the parse succeeds: a reported problem is not always a failed movie.
    // The result must be the same with and without extensions.
    EXPECT_THAT(movie.Messages(), ElementsAre("MP4: invalid data_reference_index in stsd."));
    ASSERT_EQ(movie.parser.movie.tracks.Count(), 2u);
    EXPECT_EQ(movie.parser.movie.tracks[0].codecTag, FourCC("avc1"));
    EXPECT_EQ(movie.parser.movie.tracks[0].sampleSizes, (std::vector<uint32_t>{10, 12, 14}));
    EXPECT_EQ(movie.parser.movie.tracks[1].codecTag, FourCC("sowt"));
  }
}

// Unlike a dropped track, one that fails fatally is not taken out again. The list may therefore
// hold a partly filled track after ParseMovie returned false, and callers have to go by that
// result, not by the number of tracks.
TEST(ParseTrackTest, FatalTrackStaysInTheList) {
  MovieSpec plan;
  plan.tracks = {SmallVideo("broken")};
  plan.tracks[0].timescale = 0;
  MovieParser movie(BuildMovieFile(plan).bytes);
  EXPECT_FALSE(movie.ParseMovieBox());
  EXPECT_THAT(movie.Messages(), ElementsAre("MP4: mdhd timescale is zero."));
  EXPECT_EQ(movie.parser.movie.tracks.Count(), 1u);
}

}  // namespace
}  // namespace mp4test
