/*
 * Turns the boxes that follow a sample's text into changes to its event. ApplyModifierBoxes walks
 * the boxes, ApplyModifierBox picks the handler by type, and the handlers put tags on the first
 * and last cell of a character range or replace the event's highlight colour or text box. File
 * order matters: a new highlight colour reaches only the highlight and karaoke boxes after it, and
 * tags on the same cell pile up in the order read.
 */
#include "subtitle/modifier_boxes.h"

#include <algorithm>

#include "subtitle/ass_tags.h"
#include "subtitle/karaoke.h"
#include "subtitle/timed_text_setup.h"

namespace {

constexpr uint32_t kStyl = FourCC("styl");
constexpr uint32_t kHlit = FourCC("hlit");
constexpr uint32_t kHclr = FourCC("hclr");
constexpr uint32_t kKrok = FourCC("krok");
constexpr uint32_t kBlnk = FourCC("blnk");
constexpr uint32_t kTbox = FourCC("tbox");

constexpr uint32_t kStyleRecordSize = 12;
// The length of one fade, out or in; a full blink takes two.
constexpr int kBlinkPeriodMs = 750;

// An unreadable entry count skips the box; an unreadable record fails the sample.
bool ApplyStyleBox(ByteCursor& cursor, TimedTextEvent& event, const BoxSpan& box) {
  uint32_t entryCount = 0;
  if (!cursor.ReadBE16(entryCount)) return true;
  // With 40 bytes left in the box, a count of 10 is cut to 3 records of 12 bytes.
  entryCount = RecordsInBox(cursor, box, entryCount, kStyleRecordSize);
  for (uint32_t i = 0; i < entryCount; ++i) {
    StyleRecord style;
    if (!ReadStyleRecord(cursor, style)) return false;
    const CellRange range = ClampedRange(event.cells, style.startChar, style.endChar);
    // The record has been read in full by now, so skipping an empty range leaves the cursor on the
    // next record.
    if (!range.first) continue;
    range.first->before += ColourTag(1, style.textColor);
    range.first->before += SizeTag(style.fontSize);
    range.first->before += FaceTag(style.faceFlags);
    // The end of a style goes back to the description's defaults, not to a style that an enclosing
    // range may have set.
    range.last->after += event.defaultColourTag;
    range.last->after += event.defaultSizeTag;
    range.last->after += event.defaultFaceTag;
  }
  return true;
}

bool ApplyHighlightBox(ByteCursor& cursor, TimedTextEvent& event) {
  CellRange range;
  if (!ReadCellRange(cursor, event.cells, range)) return false;
  if (!range.first) return true;
  range.first->before += ColourTag(3, event.highlightColour);
  range.first->before += u"{\\bord0.1}";
  // The highlight's end replaces whatever earlier boxes closed there.
  range.last->after = event.defaultColourTag;
  // \bord without a value returns to the border of the line's style.
  range.last->after += u"{\\bord}";
  return true;
}

bool ApplyBlinkBox(ByteCursor& cursor, TimedTextEvent& event) {
  CellRange range;
  if (!ReadCellRange(cursor, event.cells, range)) return false;
  if (!range.first) return true;
  // Without a positive duration no fade is written, but the closing tag below still is.
  if (event.durationMs > 0) {
    int time = 0;
    unsigned alpha = 255;
    // The allowance belongs to the event, so several blink boxes share it and `time` stays at or
    // below 80 * 750 = 60000. An event of 2000 ms gets three fades, starting at 0, 750 and 1500,
    // to alpha ff, 00 and ff.
    while (event.blinkTransitionsLeft > 0) {
      range.first->before += FormatTag("{\\t(%d, %d, \\alpha&H%02x&)}", time, time + kBlinkPeriodMs, alpha);
      --event.blinkTransitionsLeft;
      alpha = 255 - alpha;
      time += kBlinkPeriodMs;
      if (time >= event.durationMs) break;
    }
  }
  range.last->after += u"{\\alpha}";
  return true;
}

// The box's counted records must end inside `box`.
bool ApplyModifierBox(ByteCursor& cursor, TimedTextEvent& event, uint32_t type, const BoxSpan& box) {
  switch (type) {
    case kStyl:
      return ApplyStyleBox(cursor, event, box);
    case kHlit:
      return ApplyHighlightBox(cursor, event);
    case kHclr:
      return ReadRgba(cursor, event.highlightColour);
    case kKrok:
      // Continuous karaoke times the lines itself.
      if (event.displayFlags & kContinuousKaraokeFlag) return true;
      return ApplyKaraokeBox(cursor, event, box);
    case kBlnk:
      return ApplyBlinkBox(cursor, event);
    case kTbox:
      return ReadBoxRecord(cursor, event.textBox);
    default:
      // An unknown type is no error; the scan goes on behind its payload.
      return true;
  }
}

}  // namespace

bool ReadCellRange(ByteCursor& cursor, TextCells& cells, CellRange& range) {
  uint32_t startChar = 0;
  uint32_t endChar = 0;
  if (!cursor.ReadBE16(startChar) || !cursor.ReadBE16(endChar)) return false;
  range = ClampedRange(cells, startChar, endChar);
  return true;
}

uint32_t RecordsInBox(const ByteCursor& cursor, const BoxSpan& box, uint32_t count, uint32_t recordSize) {
  // The minimum is taken in 64 bits and is no larger than `count`, so the cast loses nothing.
  return static_cast<uint32_t>(std::min<uint64_t>(count, box.BytesLeft(cursor) / recordSize));
}

bool ApplyModifierBoxes(ByteCursor& cursor, TimedTextEvent& event, const BoxSpan& area) {
  uint8_t extendedType[16];
  while (cursor.Position() < area.end) {
    BoxHeader header;
    header.extendedType = extendedType;
    if (!ReadBoxHeader(cursor, header)) break;
    const BoxSpan box = PayloadSpan(cursor, header);
    // An empty or undersized box would stall the scan.
    if (box.end <= box.start) break;
    if (!ApplyModifierBox(cursor, event, header.type, area.Child(cursor, header.payloadSize))) return false;
    // Handlers may read less than the whole payload, or none of it, so the next header is found
    // from the box's end and not from where the handler stopped.
    cursor.Seek(box.end);
  }
  return true;
}
