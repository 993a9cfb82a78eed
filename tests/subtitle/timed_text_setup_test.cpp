/*
 * Checks how timed-text sample entries are read from raw bytes into a track, and how the subtitle
 * script header is later made for the tracks in a finished list. ReadEntries runs
 * ReadTimedTextEntries over bytes in memory with a parser and scratch of its own, and hands back
 * what the call left behind for comparison. Test entries are built whole, then cut, renamed or
 * patched at fixed offsets, so those edits hold only while the builders keep the same entry
 * layout. The last tests fill a TrackList through TrackOf and run FinishTimedTextTracks, which
 * takes the play resolution from the handler types and display sizes already in the list.
 */
#include "subtitle/timed_text_setup.h"

#include <gtest/gtest.h>

#include "tests/subtitle/subtitle_fixture.h"
#include "tests/support/movie_fixtures.h"

namespace mp4test {
namespace {

using Messages = std::vector<std::string>;
// Compared with the whole message list, so a second message or none at all fails the test as well.
const Messages kBadIndex = {"MP4: invalid data_reference_index in stsd."};

// What a run leaves behind, held by value because the parser and its cursor are local to
// ReadEntries and end with it.
struct EntriesRead {
  TrackOutcome outcome;
  Mp4Track track;
  std::vector<std::string> messages;
  // Cursor position after the call; it shows whether reading stopped right behind the last entry.
  uint64_t endPosition;
};

// Reads `count` entries from the start of `bytes` with the given data references.
EntriesRead ReadEntries(const Bytes& bytes, uint32_t count, std::vector<uint8_t> dataReferences = {1},
                        bool extensions = false) {
  ParserOverBytes fixture(bytes);
  fixture.parser.extensions = extensions;
  TrackScratch scratch;
  // One number per data reference, picked by an entry's index counted from 1: with {1, 0}, index 2
  // picks the 0. In these tests a 1 lets the entry through and a 0 drops the track.
  scratch.dataReferences = std::move(dataReferences);
  EntriesRead result{TrackOutcome::Kept, Mp4Track{}, {}, 0};
  result.track.handlerType = FourCC("text");
  result.outcome = ReadTimedTextEntries(fixture.parser, result.track, scratch, count);
  result.messages = fixture.Messages();
  result.endPosition = fixture.parser.cursor.Position();
  return result;
}

// Makes the body of a font table: a 16-bit record count, then the records. The count comes from
// the list and so agrees with it; a test that needs a wrong count writes the box by hand, as
// TwoDeclaredOnePresent does.
Bytes Fonts(std::initializer_list<Bytes> records) {
  Bytes table = U16(static_cast<uint16_t>(records.size()));
  for (const Bytes& record : records) Append(table, record);
  return table;
}

// Two entries in one run: the first has distinct values in its box sides and in its style numbers,
// so swapped fields show up, and the second has an empty font table, so nothing of the first may
// carry over into it.
TEST(ReadTimedTextEntries, ReadsEveryEntryInOrderWithAllFields) {
  Tx3gFields first;
  first.displayFlags = 0x20800;
  // Stored as the byte FF, so the check for -1 below fails if the field is read as unsigned.
  first.horizontal = -1;
  first.vertical = 1;
  first.background = Rgba(0x10, 0x20, 0x30, 0x80);
  first.top = 10;
  // Stored as FF EC; read as unsigned it would come back as 65516.
  first.left = -20;
  first.bottom = 300;
  first.right = 400;
  // The third argument is the font id. It is 3, and the table's record 3 is "Verdana", which is
  // why the description's fontName is expected to be that name.
  first.style = StyleRecordBytes(2, 7, 3, 5, 24, Rgba(0xFF, 0, 0, 0xFF));
  Tx3gFields second;
  second.horizontal = 0;
  second.vertical = 0;
  const Bytes bytes =
      Cat({Tx3gEntry(first, Fonts({FontRecordBytes(3, Text("Verdana")), FontRecordBytes(1, Text("serif"))})),
           Tx3gEntry(second, Fonts({}))});

  EntriesRead read = ReadEntries(bytes, 2);

  ASSERT_EQ(read.outcome, TrackOutcome::Kept);
  EXPECT_EQ(read.track.codecTag, FourCC("tx3g"));
  // This has to be an ASSERT, since the code below indexes the vector and would run past its end
  // if an entry were lost.
  ASSERT_EQ(read.track.textDescriptions.size(), 2u);
  const TimedTextDescription& d = read.track.textDescriptions[0];
  EXPECT_EQ(d.displayFlags, 0x20800u);
  EXPECT_EQ(d.horizontalJustification, -1);
  EXPECT_EQ(d.verticalJustification, 1);
  EXPECT_EQ(d.backgroundColor, Rgba(0x10, 0x20, 0x30, 0x80));
  EXPECT_EQ(d.textBox.left, -20);
  EXPECT_EQ(d.textBox.top, 10);
  EXPECT_EQ(d.textBox.right, 400);
  EXPECT_EQ(d.textBox.bottom, 300);
  EXPECT_EQ(d.defaultStyle.startChar, 2u);
  EXPECT_EQ(d.defaultStyle.endChar, 7u);
  EXPECT_EQ(d.defaultStyle.fontId, 3u);
  EXPECT_EQ(d.defaultStyle.faceFlags, 5u);
  EXPECT_EQ(d.defaultStyle.fontSize, 24u);
  EXPECT_EQ(d.defaultStyle.textColor, Rgba(0xFF, 0, 0, 0xFF));
  ASSERT_EQ(d.fonts.size(), 2u);
  EXPECT_EQ(d.fonts[0].fontId, 3u);
  EXPECT_EQ(d.fonts[0].name, "Verdana");
  EXPECT_EQ(d.fonts[1].fontId, 1u);
  // The bytes say "serif"; generic family names are replaced before the record is stored.
  EXPECT_EQ(d.fonts[1].name, "Times New Roman");
  EXPECT_EQ(d.fontName, "Verdana");
  const TimedTextDescription& e = read.track.textDescriptions[1];
  EXPECT_EQ(e.horizontalJustification, 0);
  EXPECT_EQ(e.verticalJustification, 0);
  EXPECT_TRUE(e.fonts.empty());
  EXPECT_EQ(e.fontName, "Arial");
  EXPECT_EQ(read.endPosition, bytes.size());
  EXPECT_TRUE(read.messages.empty());
}

// The lookup goes by font id, not by place in the table. In the first case the style asks for id
// 1: "Courier New" has id 2 and is passed over, "Verdana" is taken, and "Tahoma", also id 1, comes
// too late. Records with an empty name do not count, and without a match the name is "Arial".
TEST(ReadTimedTextEntries, FontNameIsTheFirstRecordOfTheDefaultStylesFontElseArial) {
  struct Case {
    const char* name;
    uint16_t defaultFont;
    Bytes fonts;
    std::string fontName;
  };
  const Case cases[] = {
      {"first of two with the id", 1,
       Fonts({FontRecordBytes(2, Text("Courier New")), FontRecordBytes(1, Text("Verdana")),
              FontRecordBytes(1, Text("Tahoma"))}),
       "Verdana"},
      {"mapped", 2, Fonts({FontRecordBytes(2, Text("Monospace"))}), "Courier New"},
      {"an empty name is no record", 1, Fonts({FontRecordBytes(1, Text("")), FontRecordBytes(1, Text("Tahoma"))}),
       "Tahoma"},
      {"no record with the id", 9, Fonts({FontRecordBytes(1, Text("Verdana"))}), "Arial"},
      {"no records", 1, Fonts({}), "Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tx3gFields fields;
    // Only the font id varies between the cases; the other style values have no part in the choice
    // of name.
    fields.style = StyleRecordBytes(0, 0, c.defaultFont, 0, 18, 0xFFFFFFFF);
    const EntriesRead read = ReadEntries(Tx3gEntry(fields, c.fonts), 1);
    ASSERT_EQ(read.outcome, TrackOutcome::Kept);
    ASSERT_EQ(read.track.textDescriptions.size(), 1u);
    EXPECT_EQ(read.track.textDescriptions[0].fontName, c.fontName);
  }
}

// The first entry is valid, so the second alone causes the drop: one foreign entry costs the whole
// track, even after a description has been read. The extensions are off here; with them a "text"
// entry is judged by its layout instead.
TEST(ReadTimedTextEntries, AnEntryOfAnotherTypeDropsTheTrack) {
  Bytes other = Tx3gEntry(Tx3gFields{}, Fonts({}));
  // The type takes bytes 4 to 7, right behind the 32-bit size, which stays correct because the
  // length does not change.
  other[4] = 't';
  other[5] = 'e';
  other[6] = 'x';
  other[7] = 't';
  EXPECT_EQ(ReadEntries(Cat({Tx3gEntry(Tx3gFields{}, Fonts({})), other}), 2).outcome, TrackOutcome::Dropped);
}

// Works on its own copy of the entry, so the caller's bytes stay as they are. `type` must have
// four characters; a longer one would run on into the bytes behind the type field.
Bytes Renamed(Bytes entry, std::string_view type) {
  std::copy(type.begin(), type.end(), entry.begin() + 4);
  return entry;
}

// QuickTime's "text" entry, with the extensions only: the tx3g layout (as
// ffmpeg writes it) is read as "tx3g"; QuickTime's own layout makes a track
// of plain text; an entry that has neither drops the track.
TEST(ReadTimedTextEntries, TextEntriesAreReadByTheirLayoutWithTheExtensions) {
  Tx3gFields fields;
  fields.background = Rgba(0, 0, 0, 0xFF);
  fields.bottom = 480;
  fields.right = 640;
  const Bytes tx3gLayout = Renamed(Tx3gEntry(fields, Fonts({FontRecordBytes(1, Text("Arial"))})), "text");
  const Bytes quickTime = QuickTimeTextEntry("Geneva");
  // QuickTime's fields without the font name, as QuickTime writes them, and one byte short of them.
  const Bytes noName = Box("text", {Zeros(6), U16(1), Zeros(43)});
  // The two boxes are 8 + 8 + 43 = 59 and 8 + 8 + 42 = 58 bytes long. One is kept and the other
  // dropped, which fixes 59 as the shortest entry accepted in QuickTime's layout.
  const Bytes cutShort = Box("text", {Zeros(6), U16(1), Zeros(42)});
  // Too short for the QuickTime fields, and its font table claims more than the entry.
  Bytes tableBeyond = Renamed(Tx3gEntry(fields, Fonts({})), "text");
  // The empty table is the entry's last 10 bytes: size 4, type 4, count 2. Going back 10 and
  // forward 3 lands on the size's low byte, so a table of 10 bytes now claims 100.
  tableBeyond[tableBeyond.size() - 10 + 3] = 100;  // the low byte of the "ftab" size
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t count;
    TrackOutcome on;  // with the extensions; without them every case is dropped
    uint32_t codecTag;
    size_t descriptions;
  };
  // Order matters when layouts mix. Once a QuickTime entry has come first, the track is plain text
  // and a later tx3g layout adds no description; a QuickTime entry behind a tx3g layout drops the
  // track.
  const Case cases[] = {
      {"tx3g layout", tx3gLayout, 1, TrackOutcome::Kept, FourCC("tx3g"), 1},
      {"QuickTime layout", quickTime, 1, TrackOutcome::Kept, FourCC("text"), 0},
      {"QuickTime layout first", Cat({quickTime, tx3gLayout}), 2, TrackOutcome::Kept, FourCC("text"), 0},
      {"QuickTime layout after tx3g", Cat({tx3gLayout, quickTime}), 2, TrackOutcome::Dropped, 0, 0},
      {"QuickTime layout without a font name", noName, 1, TrackOutcome::Kept, FourCC("text"), 0},
      {"QuickTime fields cut short", cutShort, 1, TrackOutcome::Dropped, 0, 0},
      {"font table beyond the entry", tableBeyond, 1, TrackOutcome::Dropped, 0, 0},
      {"no body", Box("text", {Zeros(6), U16(1)}), 1, TrackOutcome::Dropped, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadEntries(c.bytes, c.count).outcome, TrackOutcome::Dropped);
    const EntriesRead read = ReadEntries(c.bytes, c.count, {1}, true);
    EXPECT_EQ(read.outcome, c.on);
    EXPECT_TRUE(read.messages.empty());
    // The zeros given for dropped cases are only fillers, because the track's contents are not
    // compared after a drop.
    if (c.on != TrackOutcome::Kept) continue;
    EXPECT_EQ(read.track.codecTag, c.codecTag);
    ASSERT_EQ(read.track.textDescriptions.size(), c.descriptions);
    // A plain text track has no descriptions, so the index 0 used below would be out of range.
    if (c.descriptions == 0) continue;
    const TimedTextDescription& d = read.track.textDescriptions[0];
    EXPECT_EQ(d.backgroundColor, Rgba(0, 0, 0, 0xFF));
    EXPECT_EQ(d.textBox.right, 640);
    ASSERT_EQ(d.fonts.size(), 1u);
    EXPECT_EQ(d.fonts[0].name, "Arial");
  }
  // Both layouts check the data reference index as "tx3g" does.
  for (const Bytes& entry : {tx3gLayout, quickTime}) {
    Bytes badIndex = entry;
    // The 16-bit index lies at offsets 14 and 15, behind the 8-byte box header and six reserved
    // bytes. Setting its low byte to 2 points past the single data reference.
    badIndex[15] = 2;
    const EntriesRead read = ReadEntries(badIndex, 1, {1}, true);
    EXPECT_EQ(read.outcome, TrackOutcome::Dropped);
    EXPECT_EQ(read.messages, kBadIndex);
  }
}

// Indexes count from 1, so 0 is invalid, and so is 3 with two references; both log the message.
// Index 2 into {1, 0} is valid but picks a reference marked 0, which drops the track without any
// message.
TEST(ReadTimedTextEntries, DataReferenceIndexIsChecked) {
  Tx3gFields zero;
  zero.dataReferenceIndex = 0;
  EntriesRead read = ReadEntries(Tx3gEntry(zero, Fonts({})), 1);
  EXPECT_EQ(read.outcome, TrackOutcome::Dropped);
  EXPECT_EQ(read.messages, kBadIndex);

  Tx3gFields beyond;
  beyond.dataReferenceIndex = 3;
  read = ReadEntries(Tx3gEntry(beyond, Fonts({})), 1, {1, 1});
  EXPECT_EQ(read.outcome, TrackOutcome::Dropped);
  EXPECT_EQ(read.messages, kBadIndex);

  Tx3gFields external;
  external.dataReferenceIndex = 2;
  read = ReadEntries(Tx3gEntry(external, Fonts({})), 1, {1, 0});
  EXPECT_EQ(read.outcome, TrackOutcome::Dropped);
  EXPECT_TRUE(read.messages.empty());
}

// Marks the line between the two kinds of failure: an entry whose box header or data reference
// index cannot be read is Fatal, while data that ends in the later fields only drops the track, as
// the next test shows.
TEST(ReadTimedTextEntries, UnreadableHeaderOrIndexFailsTheParseSilently) {
  const Bytes entry = Tx3gEntry(Tx3gFields{}, Fonts({}));
  // A count beyond the entries present: the next header is at the end of the data.
  EntriesRead read = ReadEntries(entry, 2);
  EXPECT_EQ(read.outcome, TrackOutcome::Fatal);
  EXPECT_TRUE(read.messages.empty());
  // The data reference index cut off.
  read = ReadEntries(Bytes(entry.begin(), entry.begin() + 15), 1);
  EXPECT_EQ(read.outcome, TrackOutcome::Fatal);
}

TEST(ReadTimedTextEntries, TruncatedFieldsDropTheTrack) {
  const Bytes entry = Tx3gEntry(Tx3gFields{}, Fonts({}));
  // Cut inside the display flags, the colour, the text box, the style and the ftab header.
  for (size_t length : {18u, 24u, 30u, 40u, 50u}) {
    SCOPED_TRACE(length);
    // Only the data ends early; the size field still announces the full entry, so the failure
    // comes from reading the fields and not from the size.
    EXPECT_EQ(ReadEntries(Bytes(entry.begin(), entry.begin() + static_cast<ptrdiff_t>(length)), 1).outcome,
              TrackOutcome::Dropped);
  }
}

// One font table and the result it must give. The names are compared only when the outcome is
// Kept.
struct FontTableCase {
  // Becomes part of the test's name in gtest, so it must be unique and made of letters and digits,
  // without spaces.
  const char* name;
  Bytes ftab;  // the whole box following the style record
  TrackOutcome outcome;
  std::vector<std::string> fontNames;
};

class FontTableRules : public ::testing::TestWithParam<FontTableCase> {};

// Takes a valid entry, puts the case's table in place of its empty one and reads the result, so
// that the table alone decides the outcome.
TEST_P(FontTableRules, Apply) {
  const FontTableCase& c = GetParam();
  Bytes entry = Tx3gEntry(Tx3gFields{}, Fonts({}));
  entry.resize(entry.size() - 10);  // without the empty ftab
  Append(entry, c.ftab);
  const uint32_t size = static_cast<uint32_t>(entry.size());
  // The entry's size has to follow the new table's length, or the entry's bounds could decide the
  // result before the table's own. For NoFonts the entry is 46 + 10 = 56 bytes, written as 00 00
  // 00 38.
  entry[0] = static_cast<uint8_t>(size >> 24);
  entry[1] = static_cast<uint8_t>(size >> 16);
  entry[2] = static_cast<uint8_t>(size >> 8);
  entry[3] = static_cast<uint8_t>(size);

  EntriesRead read = ReadEntries(entry, 1);

  ASSERT_EQ(read.outcome, c.outcome);
  if (c.outcome != TrackOutcome::Kept) return;
  ASSERT_EQ(read.track.textDescriptions.size(), 1u);
  std::vector<std::string> names;
  for (const FontRecord& font : read.track.textDescriptions[0].fonts) names.push_back(font.name);
  EXPECT_EQ(names, c.fontNames);
}

// Font names are narrowed through the thread's code page: UTF-8 under the
// stand-in, the system's own (1252 in the test prefix) on Windows.
#if defined(_WIN32)
constexpr char kNarrowAcuteName[] = "A\xE9";
#else
// The letter U+00E9 is the two bytes C3 A9 in UTF-8, but the single byte E9 in code page 1252.
constexpr char kNarrowAcuteName[] = "A\xC3\xA9";
#endif

// RawBox claims sizes that differ from the bytes present. A size of 12 leaves 4 payload bytes: the
// count and 2 of the record's 3 header bytes. A size of 15 leaves 7: the count, the record header
// and 2 of the 5 letters of "Arial". The missing bytes do follow in the entry, so a record has to
// be checked against the table's end, not the entry's. CountUnreadable claims a count where the
// data has already ended.
INSTANTIATE_TEST_SUITE_P(
    Cases, FontTableRules,
    ::testing::Values(
        FontTableCase{"NoFonts", Box("ftab", U16(0)), TrackOutcome::Kept, {}},
        FontTableCase{"NotFtab", Box("fTab", U16(0)), TrackOutcome::Dropped, {}},
        FontTableCase{"PayloadShorterThanTwo", Box("ftab", U8(0)), TrackOutcome::Dropped, {}},
        FontTableCase{"CountUnreadable", RawBox(10, "ftab"), TrackOutcome::Dropped, {}},
        FontTableCase{"TwoDeclaredOnePresent",
                      Box("ftab", {U16(2), FontRecordBytes(1, Text("Arial"))}),
                      TrackOutcome::Dropped,
                      {}},
        FontTableCase{"RecordHeaderBeyondPayload",
                      Cat({RawBox(12, "ftab", U16(1)), FontRecordBytes(1, Text("Arial"))}),
                      TrackOutcome::Dropped,
                      {}},
        FontTableCase{"NameBeyondPayload",
                      Cat({RawBox(15, "ftab", U16(1)), FontRecordBytes(1, Text("Arial"))}),
                      TrackOutcome::Dropped,
                      {}},
        FontTableCase{"EmptyNameNotStored",
                      Box("ftab", {U16(2), FontRecordBytes(1, {}), FontRecordBytes(2, Text("Arial"))}),
                      TrackOutcome::Kept,
                      {"Arial"}},
        FontTableCase{"GenericNamesMapped",
                      Box("ftab", {U16(3), FontRecordBytes(1, Text("SANS-SERIF")),
                                   FontRecordBytes(2, Text("monospace")), FontRecordBytes(3, Text("Serif"))}),
                      TrackOutcome::Kept,
                      {"Lucida Sans Unicode", "Courier New", "Times New Roman"}},
        FontTableCase{"Utf16NameWithByteOrderMark",
                      Box("ftab", {U16(1), FontRecordBytes(1, Cat({U8(0xFE), U8(0xFF), U16('A'), U16(0x00E9)}))}),
                      TrackOutcome::Kept,
                      {kNarrowAcuteName}}),
    [](const ::testing::TestParamInfo<FontTableCase>& info) { return std::string(info.param.name); });

TEST(ReadStyleRecord, ReadsTheTwelveBytesAndFailsWhenTheyEnd) {
  // 0xFFFF and 200 would come back negative if the end character or the font size were read as
  // signed.
  const Bytes record = StyleRecordBytes(1, 0xFFFF, 7, 3, 200, Rgba(1, 2, 3, 4));
  {
    ParserOverBytes fixture(record);
    StyleRecord style;
    ASSERT_TRUE(ReadStyleRecord(fixture.parser.cursor, style));
    EXPECT_EQ(style.startChar, 1u);
    EXPECT_EQ(style.endChar, 0xFFFFu);
    EXPECT_EQ(style.fontId, 7u);
    EXPECT_EQ(style.faceFlags, 3u);
    EXPECT_EQ(style.fontSize, 200u);
    EXPECT_EQ(style.textColor, Rgba(1, 2, 3, 4));
  }
  // The first 6 bytes are the start character, the end character and the font id, two bytes each.
  for (size_t length : {6u, 7u, 11u}) {  // ends at the face byte, the size byte, inside the colour
    SCOPED_TRACE(length);
    ParserOverBytes fixture(Bytes(record.begin(), record.begin() + static_cast<ptrdiff_t>(length)));
    StyleRecord style;
    EXPECT_FALSE(ReadStyleRecord(fixture.parser.cursor, style));
  }
}

// Only a whole name is replaced: "Serif " with its trailing space and the shortened "Seri" come
// back unchanged, as does an empty name.
TEST(MapFontName, ReplacesTheGenericFamiliesIgnoringAsciiCase) {
  EXPECT_EQ(MapFontName(u"serif"), u"Times New Roman");
  EXPECT_EQ(MapFontName(u"SANS-SERIF"), u"Lucida Sans Unicode");
  EXPECT_EQ(MapFontName(u"MonoSpace"), u"Courier New");
  EXPECT_EQ(MapFontName(u"Arial"), u"Arial");
  EXPECT_EQ(MapFontName(u"Serif "), u"Serif ");
  EXPECT_EQ(MapFontName(u"Seri"), u"Seri");
  EXPECT_EQ(MapFontName(u""), u"");
}

// Spells out the expected header in full, so any change to the style line has to be made here too.
// Only the two resolutions vary.
std::string HeaderFor(int x, int y) {
  return "[Script Info]\nScriptType: v4.00++\nScaledBorderAndShadow: yes\nPlayResX: " + std::to_string(x) +
         "\nPlayResY: " + std::to_string(y) +
         "\n\n[V4++ Styles]\nStyle: Text,Arial,12,&H00ffffff,&H0000ffff,&H00000000,&H80000000,0,0,0,0,100,100,"
         "0,0.00,3,0,0,2,0,0,0,0,1,1\n";
}

// Width and height are 16.16 fixed point, as in the file: 0x01E00000 is 480. Left out, they are 0.
Mp4Track TrackOf(uint32_t handler, uint32_t codecTag, uint32_t width = 0, uint32_t height = 0) {
  Mp4Track track;
  track.handlerType = handler;
  track.codecTag = codecTag;
  track.displayWidth = width;
  track.displayHeight = height;
  return track;
}

TEST(FinishTimedTextTracks, WithoutVideoTheHeaderIsFor640By480) {
  TrackList tracks;
  tracks.Append(TrackOf(FourCC("soun"), FourCC("mp4a")));
  tracks.Append(TrackOf(FourCC("text"), FourCC("tx3g")));

  FinishTimedTextTracks(tracks);

  const Mp4Track& text = tracks[1];
  EXPECT_EQ(text.PlayResX(), 640);
  EXPECT_EQ(text.PlayResY(), 480);
  const std::string header = AsString(text.codecPrivate);
  // The count includes three digits for each resolution; a header for 1280 by 720 is one character
  // longer.
  EXPECT_EQ(header.size(), 212u);
  EXPECT_EQ(header, HeaderFor(640, 480));
  EXPECT_EQ(header.back(), '\n');
  // Tracks that are not timed text must come through without a header or a width.
  EXPECT_TRUE(tracks[0].codecPrivate.Empty());
  EXPECT_EQ(tracks[0].widthOrChannels, 0u);
}

TEST(FinishTimedTextTracks, TheFirstVideoTrackGivesThePlayResolution) {
  TrackList tracks;
  // This text track stands before any video track, so the size has to be found before its header
  // can be written.
  tracks.Append(TrackOf(FourCC("text"), FourCC("tx3g")));
  // 0x0500 is 1280 and the lower half, 0x8000, is one half; the fraction is cut off, not rounded
  // up to 1281.
  tracks.Append(TrackOf(FourCC("vide"), FourCC("avc1"), 0x05008000, 0x02D00000));  // 1280.5 x 720
  tracks.Append(TrackOf(FourCC("vide"), FourCC("avc1"), 0x07800000, 0x04380000));
  tracks.Append(TrackOf(FourCC("text"), FourCC("tx3g")));

  FinishTimedTextTracks(tracks);

  for (uint64_t i : {0u, 3u}) {
    EXPECT_EQ(tracks[i].PlayResX(), 1280);
    EXPECT_EQ(tracks[i].PlayResY(), 720);
    EXPECT_EQ(AsString(tracks[i].codecPrivate), HeaderFor(1280, 720));
  }
  // The video tracks keep their own fields.
  EXPECT_EQ(tracks[1].widthOrChannels, 0u);
}

// The 640 by 480 default is for a list with no video track at all. A video track of width 0 still
// counts as the first one, so the header says 0, not 640.
TEST(FinishTimedTextTracks, AZeroVideoWidthIsTakenAsItIsAndARunRecomputes) {
  TrackList tracks;
  tracks.Append(TrackOf(FourCC("vide"), FourCC("avc1"), 0, 0x01E00000));
  tracks.Append(TrackOf(FourCC("text"), FourCC("tx3g")));
  // Earlier private data must be replaced, not kept or added to.
  tracks[1].codecPrivate = BytesRef(Text("old"));

  FinishTimedTextTracks(tracks);
  EXPECT_EQ(AsString(tracks[1].codecPrivate), HeaderFor(0, 480));

  // 0x0140 is 320. The header left by the first run must not stop the second from writing a new
  // one.
  tracks[0].displayWidth = 0x01400000;
  FinishTimedTextTracks(tracks);
  EXPECT_EQ(AsString(tracks[1].codecPrivate), HeaderFor(320, 480));
  EXPECT_EQ(tracks[1].PlayResX(), 320);
}

}  // namespace
}  // namespace mp4test
