#include "subtitle/timed_text_convert.h"

#include <string>
#include <utility>

#include "subtitle/ass_tags.h"
#include "subtitle/karaoke.h"
#include "subtitle/modifier_boxes.h"
#include "subtitle/shared_text.h"
#include "subtitle/text_encoding.h"
#include "textconv/textconv.h"

namespace {

// The tag block that sets the description's defaults.
std::u16string DefaultTags(const TimedTextDescription& description, const TimedTextEvent& event) {
  const StyleRecord& style = description.defaultStyle;
  std::u16string head =
      FormatTag("{\\an%d}", AlignmentNumber(description.horizontalJustification, description.verticalJustification));
  head += FormatTag("{\\fn%s}", description.fontName.c_str());
  head += event.defaultColourTag;
  head += ColourTag(2, style.textColor);
  head += event.defaultSizeTag;
  head += event.defaultFaceTag;
  return head;
}

struct EventBox {
  int64_t left = 0;
  int64_t top = 0;
  int64_t right = 0;
  int64_t bottom = 0;
};

bool HasArea(const BoxRecord& box) { return box.right > box.left && box.bottom > box.top; }

// The text box when it has an area, else the whole play area; then moved by
// the track's offset. 64-bit so that no argument can overflow.
EventBox PlaceTextBox(const BoxRecord& textBox, const EventPlacement& placement) {
  EventBox box{textBox.left, textBox.top, textBox.right, textBox.bottom};
  if (!HasArea(textBox)) box = EventBox{0, 0, placement.playResX, placement.playResY};
  box.left += placement.offsetX;
  box.right += placement.offsetX;
  box.top += placement.offsetY;
  box.bottom += placement.offsetY;
  return box;
}

// A 2-pixel inset from the box, where the box is wide or tall enough for one.
EventMargins MarginsFor(const EventBox& box, const EventPlacement& placement) {
  EventMargins margins;
  if ((box.bottom - 2) - (box.top + 2) > 0) {
    margins.top = box.top + 2;
    margins.bottom = placement.playResY - (box.bottom - 2);
  }
  if ((box.right - 2) - (box.left + 2) > 0) {
    margins.left = box.left + 2;
    margins.right = placement.playResX - (box.right - 2);
  }
  return margins;
}

// The line in UTF-8; absent when its UTF-8 length (at most 3 bytes a unit)
// might not fit the converter's 32-bit count.
SharedBytesRef Utf8Event(const std::u16string& line) {
  if (line.size() > UINT32_MAX / 3) return SharedBytesRef();
  const uint32_t units = static_cast<uint32_t>(line.size());
  const uint32_t length = Utf16ToUtf8(line.data(), units, nullptr, 0);
  SharedBytesRef bytes = NewSharedBytes(length);
  Utf16ToUtf8(line.data(), units, bytes.MutableData(), length);
  return bytes;
}

}  // namespace

bool ConvertTimedTextSample(ByteCursor& cursor, const TimedTextDescription& description,
                            const EventPlacement& placement, uint64_t position, uint32_t size,
                            SharedBytesRef& mainEvent, SharedBytesRef& backgroundEvent) {
  if (size < 2) return false;
  cursor.Seek(position);
  uint32_t textLength = 0;
  if (!cursor.ReadBE16(textLength) || textLength == 0 || textLength > size - 2) return false;
  SharedBytesRef textBytes = NewSharedBytes(textLength);
  if (!cursor.ReadBytes(textBytes.MutableData(), static_cast<int32_t>(textLength))) return false;
  const BoxSpan modifiers = BoxSpan::Of(cursor.Position(), size - 2 - textLength);

  TimedTextEvent event;
  event.displayFlags = description.displayFlags;
  event.durationMs = placement.durationMs;
  event.cells = MakeTextCells(DecodeSampleText(std::move(textBytes)));
  event.defaultColourTag = ColourTag(1, description.defaultStyle.textColor);
  event.defaultSizeTag = SizeTag(description.defaultStyle.fontSize);
  event.defaultFaceTag = FaceTag(description.defaultStyle.faceFlags);
  event.highlightColour = description.backgroundColor;
  event.textBox = description.textBox;
  event.blinkTransitionsLeft = kMaxBlinkTransitions;

  std::u16string head = DefaultTags(description, event);
  if (!ApplyModifierBoxes(cursor, event, modifiers)) return false;
  if (event.displayFlags & kContinuousKaraokeFlag) AddContinuousKaraoke(event, head);
  AppendCells(head, event.cells, (event.displayFlags & kVerticalTextFlag) != 0);

  const EventBox box = PlaceTextBox(event.textBox, placement);
  std::u16string line = EventPrefix(MarginsFor(box, placement), box.left, box.top, box.right, box.bottom);
  line += head;
  SharedBytesRef main = Utf8Event(line);
  if (!main.Get()) return false;

  mainEvent = std::move(main);
  // Only a box the file gives is filled: writers such as ffmpeg store an
  // opaque background with an empty box, and filling the whole play area
  // then would hide the picture behind every cue.
  if ((description.backgroundColor >> 24) != 0 && HasArea(event.textBox))
    backgroundEvent =
        SharedBytesFromText(BackgroundLine(description.backgroundColor, box.left, box.top, box.right, box.bottom));
  return true;
}
