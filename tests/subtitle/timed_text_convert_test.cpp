/*
 * Builds timed text samples byte by byte, converts them and compares the event text that comes
 * out. The small box builders make the payloads, Convert() stores the sample at a non-zero place
 * in an in-memory file and runs ConvertTimedTextSample() through a byte cursor, and the two
 * resulting events come back as plain strings. CellsOf() and PlainCells() then cut off the fixed
 * head, so that a test can state just the text and its tags. Tests that change the box, placement
 * or description in a way that alters the head compare the whole line or its beginning instead.
 */
#include "subtitle/timed_text_convert.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/subtitle/subtitle_fixture.h"

namespace mp4test {
namespace {

// Where the sample starts in the test file: not at 0, so positions matter.
constexpr uint64_t kSampleOffset = 40;

// Keeps "not written" apart from "empty" for the background event, whose absence is itself tested.
// A missing main event just leaves `main` empty, so check `ok` as well.
struct Converted {
  bool ok = false;
  std::string main;
  std::optional<std::string> background;
};

// The play area and duration the tests convert with unless they say otherwise.
constexpr EventPlacement kPlainPlacement{2000, 640, 480, 0, 0};

// A byte cursor over `file` in memory, as frame reading converts samples.
struct CursorOverBytes {
  // `source` must stay declared before `cursor`: members are built in that order and destroyed in
  // reverse, so the source exists before it is attached and outlives the cursor.
  explicit CursorOverBytes(Bytes file) : source(RecordingByteSource::Create(std::move(file))) {
    // EXPECT and not ASSERT, because a fatal assertion returns from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(cursor.AttachSource(source.Get()));
  }
  hostkit::ComPtr<RecordingByteSource> source;
  ByteCursor cursor;
};

// Converts `sample` stored at kSampleOffset and followed by `after` in the file.
Converted Convert(const Bytes& sample, const TimedTextDescription& description, const EventPlacement& at = kPlainPlacement,
                  const Bytes& after = {}, uint32_t size = 0) {
  // The filler bytes before the sample are not zero, so a read from the wrong position gives wrong
  // lengths and text instead of passing by luck.
  CursorOverBytes file(Cat({Bytes(kSampleOffset, 0xEE), sample, after}));
  // Both references start empty, so one that is set after the call was set by the conversion.
  SharedBytesRef mainEvent;
  SharedBytesRef backgroundEvent;
  Converted result;
  // A `size` of 0 means the sample's real length. Any other value is what the converter is told,
  // even where the file holds fewer bytes, which is how the tests of truncated data work.
  result.ok = ConvertTimedTextSample(file.cursor, description, at, kSampleOffset,
                                     size ? size : static_cast<uint32_t>(sample.size()), mainEvent, backgroundEvent);
  if (mainEvent.Get()) result.main = AsString(mainEvent);
  if (backgroundEvent.Get()) result.background = AsString(backgroundEvent);
  return result;
}

// What precedes the cell text for PlainDescription() in a 640 x 480 play area.
const std::string kPlainStart =
    "0,0,Text,,2,2,2,2,,{\\clip(0,0,640,480)}"
    "{\\an2}{\\fnArial}{\\1cffffff\\1a00}{\\2cffffff\\2a00}{\\fs18}{\\b0\\i0\\u0}";

// The cells of a plain-description event: the line after kPlainStart.
std::string CellsOf(const Converted& converted) {
  // A failed conversion is recorded here and the helper goes on, so callers need no check of their
  // own.
  EXPECT_TRUE(converted.ok);
  // The head holds the margins, clip, alignment, font and base style, so it matches just when the
  // test leaves all of these at their plain values.
  if (converted.main.compare(0, kPlainStart.size(), kPlainStart) != 0) {
    ADD_FAILURE() << "unexpected start: " << converted.main;
    // The empty result cannot hide a wrong head from a test that expects no cells, since the
    // failure is already recorded.
    return std::string();
  }
  return converted.main.substr(kPlainStart.size());
}

std::string PlainCells(const Bytes& sample, const EventPlacement& at = kPlainPlacement) {
  return CellsOf(Convert(sample, PlainDescription(), at));
}

// Character positions with the end excluded: Range(0, 3) over "abcd" covers "abc".
Bytes Range(uint16_t start, uint16_t end) { return Cat({U16(start), U16(end)}); }
// The count is taken from the records and so fits the payload. Tests that need a false count build
// the box by hand.
Bytes Styl(std::initializer_list<Bytes> records) {
  Bytes payload = U16(static_cast<uint16_t>(records.size()));
  for (const Bytes& record : records) Append(payload, record);
  return Box("styl", payload);
}
// Layout: 32-bit start time, 16-bit entry count, then the entries. The times are in milliseconds.
Bytes Krok(uint32_t startTime, std::initializer_list<Bytes> entries) {
  Bytes payload = Cat({U32(startTime), U16(static_cast<uint16_t>(entries.size()))});
  for (const Bytes& entry : entries) Append(payload, entry);
  return Box("krok", payload);
}
// The end time comes before the character range. An entry has no start time of its own; the box's
// start time serves for all of them.
Bytes KrokEntry(uint32_t endTime, uint16_t start, uint16_t end) { return Cat({U32(endTime), Range(start, end)}); }

// Shows the whole line once. Colours are written blue, green, red, so FF 00 00 becomes 0000ff, and
// alpha is inverted, so FF becomes 00. The style covers characters 0 and 1, and the base style is
// written again before "llo".
TEST(ConvertTimedTextSample, WorkedExampleComesOutByteForByte) {
  TimedTextDescription description = PlainDescription();
  description.fontName = "Times New Roman";
  const Bytes sample = Tx3gSample(Text("Hello"), Styl({StyleRecordBytes(0, 2, 1, 1, 24, Rgba(0xFF, 0, 0, 0xFF))}));

  CursorOverBytes file(Cat({Bytes(kSampleOffset, 0), sample}));
  // Both references hold something beforehand, to show that the main event is replaced even when
  // the caller passes one in.
  SharedBytesRef mainEvent = BytesRef(Text("previous"));
  SharedBytesRef backgroundEvent = BytesRef(Text("untouched"));
  ASSERT_TRUE(ConvertTimedTextSample(file.cursor, description, kPlainPlacement, kSampleOffset,
                                     static_cast<uint32_t>(sample.size()), mainEvent, backgroundEvent));

  EXPECT_EQ(AsString(mainEvent),
            "0,0,Text,,2,2,2,2,,{\\clip(0,0,640,480)}{\\an2}{\\fnTimes New Roman}{\\1cffffff\\1a00}"
            "{\\2cffffff\\2a00}{\\fs18}{\\b0\\i0\\u0}{\\1c0000ff\\1a00}{\\fs24}{\\b1\\i0\\u0}He"
            "{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}llo");
  // Alpha 0: no background, and the caller's reference is left alone.
  EXPECT_EQ(AsString(backgroundEvent), "untouched");
}

// The number is a column plus a row: horizontal 0, positive, negative give 1, 2, 3, and vertical
// negative, positive, zero add 0, 3, 6. So (1, 1) is 2 + 3 = 5 and (-1, 0) is 3 + 6 = 9. The pair
// (127, -128) shows that just the sign counts.
TEST(ConvertTimedTextSample, AlignmentFollowsTheJustifications) {
  struct Case {
    int8_t h, v;
    int an;
  };
  for (const Case& c : {Case{0, -1, 1}, Case{0, 1, 4}, Case{0, 0, 7}, Case{1, -1, 2}, Case{1, 1, 5}, Case{1, 0, 8},
                        Case{-1, -1, 3}, Case{-1, 1, 6}, Case{-1, 0, 9}, Case{127, -128, 2}}) {
    // The casts make the values print as numbers; an int8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
    TimedTextDescription description = PlainDescription();
    description.horizontalJustification = c.h;
    description.verticalJustification = c.v;
    const Converted converted = Convert(Tx3gSample(Text("x")), description);
    ASSERT_TRUE(converted.ok);
    EXPECT_NE(converted.main.find("{\\clip(0,0,640,480)}{\\an" + std::to_string(c.an) + "}{\\fn"), std::string::npos)
        << converted.main;
  }
}

// The records themselves are looked at once, when the description is read.
TEST(ConvertTimedTextSample, FontIsTheDescriptionsFontNameAndNotItsRecords) {
  TimedTextDescription description = PlainDescription();
  EXPECT_NE(Convert(Tx3gSample(Text("x")), description).main.find("{\\fnArial}"), std::string::npos);
  description.fontName = "Verdana";
  // The record has a name unlike `fontName`, so the result tells which of the two was used.
  description.fonts = {FontRecord{1, "Tahoma"}};
  EXPECT_NE(Convert(Tx3gSample(Text("x")), description).main.find("{\\fnVerdana}"), std::string::npos);
}

// The drawing is relative to \pos: the box from (10,20) to (110,70) becomes a rectangle of 100 by
// 50 placed at (10,20). Alpha 0x80 is inverted to 7f. Layer -1 puts it below the text, which is on
// layer 0.
TEST(ConvertTimedTextSample, VisibleBackgroundGivesTheBackgroundLine) {
  TimedTextDescription description = PlainDescription();
  description.backgroundColor = Rgba(0, 0, 0, 0x80);
  description.textBox = BoxRecord{10, 20, 110, 70};

  const Converted converted = Convert(Tx3gSample(Text("x")), description);

  ASSERT_TRUE(converted.ok);
  ASSERT_TRUE(converted.background);
  EXPECT_EQ(*converted.background,
            "0,-1,Text,,0,0,0,0,,{\\an7\\pos(10,20)\\1c000000\\1a7f\\bord0\\shad0}{\\p1}m 0 0 l 100 0 l 100 50 l 0 50 "
            "{\\p0}");
  // rfind() with position 0 tests for a prefix. The margins are left, right, top, bottom, each the
  // distance to the play area's edge plus 2: 10 + 2 = 12, 640 - 110 + 2 = 532, 20 + 2 = 22, 480 -
  // 70 + 2 = 412.
  EXPECT_EQ(converted.main.rfind("0,0,Text,,12,532,22,412,,{\\clip(10,20,110,70)}{\\an2}", 0), 0u);
}

TEST(ConvertTimedTextSample, BackgroundUsesItsOwnColourAndTheMovedBox) {
  TimedTextDescription description = PlainDescription();
  description.backgroundColor = Rgba(0x11, 0x22, 0x33, 0xFF);
  description.textBox = BoxRecord{0, 400, 640, 480};
  EventPlacement at = kPlainPlacement;
  at.offsetX = 5;
  at.offsetY = -3;
  // An "hclr" changes the highlight colour only.
  const Converted converted = Convert(Tx3gSample(Text("x"), Box("hclr", RgbaBytes(Rgba(1, 2, 3, 4)))), description, at);
  // The offset moves the position, (0,400) to (5,397), and leaves the drawing at 640 by 80, even
  // though it now reaches past the right edge of the play area.
  ASSERT_TRUE(converted.background);
  EXPECT_EQ(*converted.background,
            "0,-1,Text,,0,0,0,0,,{\\an7\\pos(5,397)\\1c332211\\1a00\\bord0\\shad0}{\\p1}m 0 0 l 640 0 l 640 80 l 0 80 "
            "{\\p0}");
}

// The background fills the text box the file gives (its description's or a
// "tbox"), never the play area that stands in for a box without area: ffmpeg
// writes an opaque black background with an empty box into every file.
TEST(ConvertTimedTextSample, BackgroundOnlyForATextBoxWithArea) {
  // A "tbox" stores top before left, while BoxRecord is given as left, top, right, bottom. This
  // one is 620 - 20 = 600 wide and 360 - 300 = 60 high.
  const Bytes tbox = Box("tbox", {I16(300), I16(20), I16(360), I16(620)});  // top, left, bottom, right
  // An empty "tbox" still replaces the description's box, so the last case below loses its
  // background although the description has a box with area.
  const Bytes emptyTbox = Box("tbox", Bytes(8, 0));
  struct Case {
    const char* name;
    BoxRecord described;
    Bytes boxes;
    const char* background;  // the drawing of the background line; null: none
  };
  const Case cases[] = {
      {"the description's box", BoxRecord{10, 20, 110, 70}, {}, "m 0 0 l 100 0 l 100 50 l 0 50 "},
      {"no box", BoxRecord{}, {}, nullptr},
      {"no width", BoxRecord{50, 0, 50, 100}, {}, nullptr},
      {"no height", BoxRecord{0, 60, 100, 20}, {}, nullptr},
      {"a tbox over no box", BoxRecord{}, tbox, "m 0 0 l 600 0 l 600 60 l 0 60 "},
      {"an empty tbox over the description's box", BoxRecord{10, 20, 110, 70}, emptyTbox, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedTextDescription description = PlainDescription();
    // Opaque, so that whether a background appears depends on the box alone.
    description.backgroundColor = Rgba(0, 0, 0, 0xFF);
    description.textBox = c.described;
    const Converted converted = Convert(Tx3gSample(Text("x"), c.boxes), description);
    ASSERT_TRUE(converted.ok);
    if (!c.background) {
      // The streamed value is evaluated just when the expectation fails, that is when a background
      // exists, so the dereference is valid.
      EXPECT_FALSE(converted.background) << *converted.background;
      // The text itself still has the whole play area.
      EXPECT_EQ(converted.main.rfind("0,0,Text,,2,2,2,2,,{\\clip(0,0,640,480)}", 0), 0u) << converted.main;
      continue;
    }
    ASSERT_TRUE(converted.background);
    EXPECT_NE(converted.background->find(std::string("{\\p1}") + c.background + "{\\p0}"), std::string::npos)
        << *converted.background;
  }
}

TEST(ConvertTimedTextSample, MarginsNeedMoreThanFourPixelsAndFollowTheOffset) {
  TimedTextDescription description = PlainDescription();
  // The box is 3 wide and 90 high, so the horizontal margins are 0 while the vertical ones are 10
  // + 2 = 12 and 480 - 100 + 2 = 382. The two directions are decided separately.
  description.textBox = BoxRecord{10, 10, 13, 100};
  EXPECT_EQ(Convert(Tx3gSample(Text("x")), description).main.rfind("0,0,Text,,0,0,12,382,,{\\clip(10,10,13,100)}", 0),
            0u);
  EventPlacement at = kPlainPlacement;
  at.offsetX = 5;
  at.offsetY = -3;
  // Margins are worked out after the move: top 10 - 3 + 2 = 9 and bottom 480 - 97 + 2 = 385.
  EXPECT_EQ(Convert(Tx3gSample(Text("x")), description, at).main.rfind("0,0,Text,,0,0,9,385,,{\\clip(15,7,18,97)}", 0),
            0u);
  // A box exactly 4 pixels high and wide gets no margins at all.
  description.textBox = BoxRecord{0, 0, 4, 4};
  EXPECT_EQ(Convert(Tx3gSample(Text("x")), description).main.rfind("0,0,Text,,0,0,0,0,,{\\clip(0,0,4,4)}", 0), 0u);
}

TEST(ConvertTimedTextSample, ABoxWithoutAreaFallsBackToThePlayAreaPlusTheOffset) {
  EventPlacement at = kPlainPlacement;
  at.offsetX = 10;
  at.offsetY = 20;
  at.playResX = 320;
  at.playResY = 240;
  // No width, a bottom above the top, and all zero: each counts as a box without area.
  for (const BoxRecord& box : {BoxRecord{50, 0, 50, 100}, BoxRecord{0, 60, 100, 20}, BoxRecord{}}) {
    TimedTextDescription description = PlainDescription();
    description.textBox = box;
    // The play area moved by (10,20) ends at (330,260), beyond its own 320 by 240, so the right
    // and bottom margins become 320 - 330 + 2 = -8 and 240 - 260 + 2 = -18. They are not raised to
    // 0.
    EXPECT_EQ(Convert(Tx3gSample(Text("x")), description, at)
                  .main.rfind("0,0,Text,,12,-8,22,-18,,{\\clip(10,20,330,260)}", 0),
              0u);
  }
}

TEST(ConvertTimedTextSample, TboxReplacesTheDescriptionsBox) {
  const Bytes tbox = Box("tbox", {I16(20), I16(10), I16(220), I16(310)});  // top, left, bottom, right
  EXPECT_EQ(Convert(Tx3gSample(Text("x"), tbox), PlainDescription())
                .main.rfind("0,0,Text,,12,332,22,262,,{\\clip(10,20,310,220)}", 0),
            0u);
}

// Transitions alternate between transparent (ff) and opaque (00), beginning with transparent.
TEST(ConvertTimedTextSample, BlinkWritesATransitionPer750Ms) {
  const Bytes sample = Tx3gSample(Text("abcd"), Box("blnk", Range(0, 3)));
  EventPlacement at = kPlainPlacement;
  at.durationMs = 2000;
  // A transition is written while its start lies before the event's end: 0, 750 and 1500 are below
  // 2000. The last one may run past the end, here to 2250.
  EXPECT_EQ(PlainCells(sample, at),
            "{\\t(0, 750, \\alpha&Hff&)}{\\t(750, 1500, \\alpha&H00&)}{\\t(1500, 2250, \\alpha&Hff&)}abc{\\alpha}d");
  // The next transition would start at 750, which is no longer before the end.
  at.durationMs = 750;
  EXPECT_EQ(PlainCells(sample, at), "{\\t(0, 750, \\alpha&Hff&)}abc{\\alpha}d");
  // Without any time there are no transitions, but the range is still closed with {\alpha}. Other
  // tests use duration 0 to get this short mark as proof that a blink box was read.
  at.durationMs = 0;
  EXPECT_EQ(PlainCells(sample, at), "abc{\\alpha}d");
  at.durationMs = -5;
  EXPECT_EQ(PlainCells(sample, at), "abc{\\alpha}d");
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ConvertTimedTextSample, BlinkTransitionsAreBoundedPerEvent) {
  EventPlacement at = kPlainPlacement;
  // Without a bound this duration would ask for millions of transitions.
  at.durationMs = INT32_MAX;
  const std::string one = PlainCells(Tx3gSample(Text("ab"), Box("blnk", Range(0, 2))), at);
  EXPECT_EQ(Count(one, "{\\t("), 80u);
  // The 80th transition starts at 79 * 750 = 59250 and is an opaque one, so the text stays visible
  // once blinking stops.
  EXPECT_NE(one.find("{\\t(59250, 60000, \\alpha&H00&)}ab{\\alpha}"), std::string::npos);

  // Many boxes share the bound; each still closes its range.
  Bytes boxes;
  for (int i = 0; i < 50; ++i) Append(boxes, Box("blnk", Range(0, 2)));
  // The limit of 80 belongs to the event and not to the box; 50 boxes with 80 each would give
  // 4000.
  const std::string many = PlainCells(Tx3gSample(Text("ab"), boxes), at);
  EXPECT_EQ(Count(many, "{\\t("), 80u);
  EXPECT_EQ(Count(many, "{\\alpha}"), 50u);
}

TEST(ConvertTimedTextSample, KaraokeEntriesCountFromTheBoxStartTime) {
  TimedTextDescription description = PlainDescription();
  description.backgroundColor = Rgba(0x00, 0x00, 0xFF, 0x00);  // the highlight colour, invisible as background
  const Bytes sample = Tx3gSample(Text("abcde"), Krok(1000, {KrokEntry(1500, 0, 2), KrokEntry(2500, 2, 4)}));
  const Converted converted = Convert(sample, description);
  // Tag times are in hundredths of a second: \kt100 is the box start of 1000 ms. The second \kf is
  // (2500 - 1000) / 10 = 150, measured from the box start and not from the first entry's end at
  // 1500.
  EXPECT_EQ(CellsOf(converted),
            "{\\kt100\\kf50}{\\1cff0000\\1aff}ab{\\kt}{\\1cffffff\\1a00}"
            "{\\kt100\\kf150}{\\1cff0000\\1aff}cd{\\kt}{\\1cffffff\\1a00}e");
  EXPECT_FALSE(converted.background);
}

TEST(ConvertTimedTextSample, KaraokeBoxIsSkippedUnderContinuousKaraoke) {
  TimedTextDescription description = PlainDescription();
  // This flag turns on continuous karaoke, which sets the timing from the event's duration.
  description.displayFlags = 0x800;
  const Bytes text = Text("abcde");
  const Converted withBox = Convert(Tx3gSample(text, Krok(1000, {KrokEntry(1500, 0, 2)})), description);
  const Converted withoutBox = Convert(Tx3gSample(text), description);
  ASSERT_TRUE(withBox.ok);
  EXPECT_EQ(withBox.main, withoutBox.main);
  // Guards against both lines being equal because both contain the box's tags.
  EXPECT_EQ(withBox.main.find("\\kt"), std::string::npos);
}

// The time shared out is the duration less 500 ms, and not below 0. Line feeds are not counted as
// characters. With 1500 ms, 1000 ms go to the five characters of "ab\ncde": 400 ms or \kf40 for
// "ab" and \kf60 for "cde". With 400 ms nothing is left, so both tags are 0.
TEST(ConvertTimedTextSample, ContinuousKaraokeSharesTheDurationByLineLength) {
  TimedTextDescription description = PlainDescription();
  description.displayFlags = 0x800;
  struct Case {
    const char* text;
    int32_t duration;
    std::string cells;
  };
  const Case cases[] = {
      {"ab\ncde", 1500, "{\\kf40}ab\n{\\kf60}cde"},
      {"ab\ncde", 400, "{\\kf0}ab\n{\\kf0}cde"},
      {"ab\n", 1500, "{\\kf100}ab\n"},                   // no tag for the empty last line
      {"a\n\nb", 700, "{\\kf10}a\n{\\kf0}\n{\\kf10}b"},  // the empty line's tag sits on the second line feed
      {"\n", 1500, "\n"},                                // no characters: only the colour tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EventPlacement at = kPlainPlacement;
    at.durationMs = c.duration;
    const Converted converted = Convert(Tx3gSample(Text(c.text)), description, at);
    ASSERT_TRUE(converted.ok);
    // The highlight colour is the description's background colour, here 0.
    EXPECT_EQ(converted.main, kPlainStart + "{\\1c000000\\1aff}" + c.cells);
  }
}

TEST(ConvertTimedTextSample, ContinuousKaraokeUsesTheLastHighlightColour) {
  TimedTextDescription description = PlainDescription();
  description.displayFlags = 0x800;
  const Converted converted =
      Convert(Tx3gSample(Text("ab"), Box("hclr", RgbaBytes(Rgba(0x12, 0x34, 0x56, 0xFF)))), description);
  // The colour tag stands before the text although the "hclr" box follows it in the sample, so the
  // boxes must be read before the line is put together. The single line gets 2000 - 500 = 1500 ms,
  // hence \kf150.
  EXPECT_EQ(converted.main, kPlainStart + "{\\1c563412\\1a00}{\\kf150}ab");
}

// Style and highlight both end at character 3. One closing text is kept for that position, the
// highlight's, so the style's own reset does not appear before "lo".
TEST(ConvertTimedTextSample, HighlightReplacesTheStyleResetAtItsEnd) {
  const Bytes sample = Tx3gSample(
      Text("Hello"), Cat({Styl({StyleRecordBytes(0, 3, 1, 2, 20, Rgba(0, 0xFF, 0, 0xFF))}), Box("hlit", Range(1, 3))}));
  EXPECT_EQ(PlainCells(sample),
            "{\\1c00ff00\\1a00}{\\fs20}{\\b0\\i1\\u0}H{\\3c000000\\3aff}{\\bord0.1}el{\\1cffffff\\1a00}{\\bord}lo");
}

TEST(ConvertTimedTextSample, HighlightColourAppliesOnlyToLaterBoxes) {
  const Bytes hclr = Box("hclr", RgbaBytes(Rgba(0xAA, 0xBB, 0xCC, 0xFF)));
  const Bytes hlit = Box("hlit", Range(0, 1));
  // The highlight comes first and so takes the initial highlight colour, the description's
  // background colour; the "hclr" behind it changes nothing.
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({hlit, hclr}))),
            "{\\3c000000\\3aff}{\\bord0.1}a{\\1cffffff\\1a00}{\\bord}b");
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({hclr, hlit}))),
            "{\\3cccbbaa\\3a00}{\\bord0.1}a{\\1cffffff\\1a00}{\\bord}b");
}

TEST(ConvertTimedTextSample, VerticalTextBreaksAfterEveryCharacter) {
  TimedTextDescription description = PlainDescription();
  description.displayFlags = 0x20000;
  // The line feed counts as a character too and gets its own \N, and there is one after the last
  // character.
  EXPECT_EQ(CellsOf(Convert(Tx3gSample(Text("a\nb")), description)), "a\\N\n\\Nb\\N");
}

TEST(ConvertTimedTextSample, ByteOrderMarkOnlyTextStillGivesTheHead) {
  // The sample's text length is 3, so it is not rejected as empty; the mark is removed in
  // decoding, which leaves a valid event without cells.
  EXPECT_EQ(PlainCells(Tx3gSample(Cat({U8(0xEF), U8(0xBB), U8(0xBF)}))), "");
}

TEST(ConvertTimedTextSample, Utf16TextIsCountedInCodeUnitsAndWrittenAsUtf8) {
  // "é", then U+1F600 as a surrogate pair, then "z"; the style covers the pair.
  const Bytes text = Cat({U8(0xFE), U8(0xFF), U16(0x00E9), U16(0xD83D), U16(0xDE00), U16(0x007A)});
  // The units are é at 0, the pair at 1 and 2, and z at 3, so the range 1 to 3 ends just before z.
  // Counting code points would put the end behind z, and counting bytes would shift both ends.
  const Bytes sample = Tx3gSample(text, Styl({StyleRecordBytes(1, 3, 1, 0, 18, 0xFFFFFFFF)}));
  EXPECT_EQ(
      PlainCells(sample),
      "\xC3\xA9{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}\xF0\x9F\x98\x80{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}z");
}

// Braces and backslashes in the sample reach the event unchanged, so override tags in the text
// take effect there.
TEST(ConvertTimedTextSample, TextIsNotEscaped) { EXPECT_EQ(PlainCells(Tx3gSample(Text("{\\b1}x\\N"))), "{\\b1}x\\N"); }

TEST(ConvertTimedTextSample, OutOfRangeCharacterRangesAreClamped) {
  // The end of 99 is cut to the text length of 5, and the reset is then written behind the last
  // character.
  const Bytes style = StyleRecordBytes(3, 99, 1, 1, 18, 0xFFFFFFFF);
  EXPECT_EQ(PlainCells(Tx3gSample(Text("Hello"), Styl({style}))),
            "Hel{\\1cffffff\\1a00}{\\fs18}{\\b1\\i0\\u0}lo{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}");
  // Empty or reversed ranges, and ranges starting beyond the text, add nothing.
  const Bytes nothing = Cat({Styl({StyleRecordBytes(2, 2, 1, 1, 18, 0), StyleRecordBytes(4, 1, 1, 1, 18, 0),
                                   StyleRecordBytes(5, 9, 1, 1, 18, 0)}),
                             Box("hlit", Range(7, 9)), Box("blnk", Range(5, 6)), Krok(0, {KrokEntry(10, 6, 60000)})});
  // A start equal to the text length, as in the ranges beginning at 5, already counts as beyond
  // the text.
  EXPECT_EQ(PlainCells(Tx3gSample(Text("Hello"), nothing)), "Hello");
  EXPECT_EQ(PlainCells(Tx3gSample(Text("Hello"), Box("hlit", Range(4, 0xFFFF)))),
            "Hell{\\3c000000\\3aff}{\\bord0.1}o{\\1cffffff\\1a00}{\\bord}");
}

TEST(ConvertTimedTextSample, UnknownBoxesAreSkippedBySize) {
  // The blink box comes last as a probe: its {\alpha} appears just when both boxes before it were
  // stepped over by their exact sizes.
  const Bytes boxes = Cat({Box("href", {U16(0), U16(1), PString("http://x"), PString("")}), Box("uuid", Zeros(20)),
                           Box("blnk", Range(0, 1))});
  EventPlacement at = kPlainPlacement;
  at.durationMs = 0;
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), boxes), at), "a{\\alpha}b");
}

TEST(ConvertTimedTextSample, BoxScanStopsAtBoxesThatDoNotEndBeyondTheirHeader) {
  EventPlacement at = kPlainPlacement;
  at.durationMs = 0;
  const Bytes blink = Box("blnk", Range(0, 1));
  // This box is a bare 8-byte header. It ends where its header ends, which stops the scan, so the
  // blink box behind it has no effect. The sample is still accepted.
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({Box("free", {}), blink})), at), "ab");
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({RawBox(0, "free"), blink})), at), "ab");
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({RawBox(3, "free"), blink})), at), "ab");
  // A 64-bit size whose end wraps round to before the box.
  const Bytes wrapping = Cat({U32(1), Type("free"), U64(UINT64_MAX - 8)});
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({wrapping, blink})), at), "ab");
  // A header cut off by the end of the sample just ends the scan.
  EXPECT_EQ(PlainCells(Tx3gSample(Text("ab"), Cat({blink, U32(20)})), at), "a{\\alpha}b");
}

TEST(ConvertTimedTextSample, BoxesAfterTheSampleAreNotRead) {
  EventPlacement at = kPlainPlacement;
  at.durationMs = 0;
  // The blink box lies directly behind the sample in the file, where it is readable; the sample's
  // size alone keeps it out.
  const Converted converted = Convert(Tx3gSample(Text("ab")), PlainDescription(), at, Box("blnk", Range(0, 1)));
  EXPECT_EQ(CellsOf(converted), "ab");
}

TEST(ConvertTimedTextSample, CountsBeyondTheirBoxAreCutToTheBox) {
  // The styl box says 5 records but holds one; the krok box says 9 entries
  // but holds one; the blink box after them is still found by size.
  const Bytes styl = Box("styl", {U16(5), StyleRecordBytes(0, 1, 1, 1, 18, 0xFFFFFFFF)});
  // The one entry ends at 100 ms with a box start of 0, hence \kt0\kf10 on "b". Reading on to a
  // second entry would take the bytes of the blink box for times and ranges.
  const Bytes krok = Box("krok", {U32(0), U16(9), KrokEntry(100, 1, 2)});
  const Bytes boxes = Cat({styl, krok, Box("blnk", Range(2, 3))});
  EventPlacement at = kPlainPlacement;
  at.durationMs = 0;
  EXPECT_EQ(PlainCells(Tx3gSample(Text("abc"), boxes), at),
            "{\\1cffffff\\1a00}{\\fs18}{\\b1\\i0\\u0}a{\\1cffffff\\1a00}{\\fs18}{\\b0\\i0\\u0}"
            "{\\kt0\\kf10}{\\1c000000\\1aff}b{\\kt}{\\1cffffff\\1a00}c{\\alpha}");
}

TEST(ConvertTimedTextSample, RejectsSamplesWithoutText) {
  const TimedTextDescription description = PlainDescription();
  EXPECT_FALSE(Convert(Tx3gSample(Text("")), description).ok);                                 // text length 0
  EXPECT_FALSE(Convert(Cat({U16(5), Text("abc")}), description).ok);                           // longer than the sample
  EXPECT_FALSE(Convert(U16(1), description, kPlainPlacement, {}, 1).ok);                       // size below 2
  // The length of 8 agrees with the declared size of 10, so this case gets past the length check
  // and fails on reading, as the file has just 3 bytes of text.
  EXPECT_FALSE(Convert(Cat({U16(8), Text("abc")}), description, kPlainPlacement, {}, 10).ok);  // text past the data
  // The same text with a fitting length is accepted, which shows that the rejections above come
  // from the lengths.
  EXPECT_TRUE(Convert(Cat({U16(3), Text("abc")}), description).ok);
}

TEST(ConvertTimedTextSample, UnreadableBoxFieldsRejectTheSample) {
  // Each box declares its full size but the data ends inside its fields.
  struct Case {
    const char* name;
    Bytes box;
  };
  // The box sizes include the 8-byte header: "hlit" says 12 and so promises 4 bytes of fields, but
  // 2 are there.
  const Case cases[] = {
      {"styl record", Cat({RawBox(22, "styl"), U16(1), Zeros(4)})},
      {"hlit", Cat({RawBox(12, "hlit"), U16(0)})},
      {"hclr", Cat({RawBox(12, "hclr"), U16(0)})},
      {"krok entry", Cat({RawBox(22, "krok"), U32(0), U16(1), U32(5)})},
      {"blnk", Cat({RawBox(12, "blnk"), U16(0)})},
      {"tbox", Cat({RawBox(16, "tbox"), U16(0), U16(0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes sample = Tx3gSample(Text("ab"), c.box);
    // The extra 16 bytes make the sample appear long enough to hold the whole box, so it is the
    // missing data that fails and not the cut to the sample's size.
    const uint32_t declared = static_cast<uint32_t>(sample.size()) + 16;
    EXPECT_FALSE(Convert(sample, PlainDescription(), kPlainPlacement, {}, declared).ok);
  }
  // An unreadable styl count only skips that box.
  const Bytes sample = Tx3gSample(Text("ab"), RawBox(10, "styl"));
  const uint32_t declared = static_cast<uint32_t>(sample.size()) + 2;
  EXPECT_EQ(CellsOf(Convert(sample, PlainDescription(), kPlainPlacement, {}, declared)), "ab");
}

}  // namespace
}  // namespace mp4test
