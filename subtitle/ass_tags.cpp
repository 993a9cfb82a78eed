/*
 * Builds the ASS fragments from which an event line is put together. Formatting goes through
 * FormatNarrowList, which measures the text and then prints it; FormatTag widens the result, while
 * FormatNarrow and BackgroundLine leave it narrow. Colours come in with red in the lowest byte and
 * alpha in the highest, and go out as blue, green, red with the alpha inverted.
 */
#include "subtitle/ass_tags.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "subtitle/text_encoding.h"

namespace {

std::string FormatNarrowList(const char* format, va_list arguments) {
  va_list measure;
  // vsnprintf uses up the list it is given, so the measuring pass takes a copy and leaves
  // `arguments` intact for the printing pass.
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return std::string();
  // One character more than the measured length, for the terminator vsnprintf writes; the resize
  // below drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, arguments);
  text.resize(static_cast<size_t>(length));
  return text;
}

uint32_t Red(uint32_t rgba) { return rgba & 0xFF; }
uint32_t Green(uint32_t rgba) { return (rgba >> 8) & 0xFF; }
uint32_t Blue(uint32_t rgba) { return (rgba >> 16) & 0xFF; }
uint32_t Transparency(uint32_t rgba) { return 255 - (rgba >> 24); }

}  // namespace

std::string FormatNarrow(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatNarrowList(format, arguments);
  va_end(arguments);
  return text;
}

std::u16string FormatTag(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = FormatNarrowList(format, arguments);
  va_end(arguments);
  return WideFromNarrow(text);
}

std::u16string ColourTag(int slot, uint32_t rgba) {
  // Opaque red in slot 1, 0xFF0000FF, becomes {\1c0000ff\1a00}: ASS alpha 00 is opaque.
  return FormatTag("{\\%dc%02x%02x%02x\\%da%02x}", slot, Blue(rgba), Green(rgba), Red(rgba), slot, Transparency(rgba));
}

std::u16string SizeTag(uint32_t fontSize) { return FormatTag("{\\fs%u}", fontSize); }

std::u16string FaceTag(uint32_t faceFlags) {
  return FormatTag("{\\b%u\\i%u\\u%u}", faceFlags & 1, (faceFlags >> 1) & 1, (faceFlags >> 2) & 1);
}

int AlignmentNumber(int8_t horizontal, int8_t vertical) {
  // Zero means left or top, a positive value the middle, a negative one right or bottom.
  // Horizontal 1 with vertical -1 gives 0 + 2 = 2, the bottom centre.
  const int column = horizontal == 0 ? 1 : horizontal > 0 ? 2 : 3;
  const int rowBase = vertical < 0 ? 0 : vertical > 0 ? 3 : 6;
  return rowBase + column;
}

std::u16string EventPrefix(const EventMargins& margins, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return FormatTag("0,0,Text,,%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",,{\\clip(%" PRId64 ",%" PRId64 ",%" PRId64
                   ",%" PRId64 ")}",
                   margins.left, margins.right, margins.top, margins.bottom, left, top, right, bottom);
}

std::string BackgroundLine(uint32_t backgroundColor, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  const int64_t width = right - left;
  const int64_t height = bottom - top;
  // The drawing starts at its own origin, which \an7 and \pos put on the box's top left corner, so
  // its points are sizes, not positions: a box from (10, 20) to (110, 50) is drawn at (10, 20) as
  // 100 by 30.
  return FormatNarrow("0,-1,Text,,0,0,0,0,,{\\an7\\pos(%" PRId64 ",%" PRId64
                      ")\\1c%02x%02x%02x\\1a%02x"
                      "\\bord0\\shad0}{\\p1}m 0 0 l %" PRId64 " 0 l %" PRId64 " %" PRId64 " l 0 %" PRId64 " {\\p0}",
                      left, top, Blue(backgroundColor), Green(backgroundColor), Red(backgroundColor),
                      Transparency(backgroundColor), width, width, height, height);
}
