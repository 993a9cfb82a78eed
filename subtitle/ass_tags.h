// The ASS texts of a timed-text event: override tags, the event prefix and
// the background line. Tags are formatted as narrow text in the thread's code
// page and widened the same way, so a font name passes through unchanged.
#pragma once

#include <cstdint>
#include <string>

std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string FormatTag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// {\Nc<bgr>\Na<255 - alpha>} for colour slot N (1 primary, 2 karaoke, 3 outline).
std::u16string ColourTag(int slot, uint32_t rgba);
std::u16string SizeTag(uint32_t fontSize);
std::u16string FaceTag(uint32_t faceFlags);

// The \an number for the justifications: rows by vertical, columns by horizontal.
int AlignmentNumber(int8_t horizontal, int8_t vertical);

struct EventMargins {
  int64_t left = 0;
  int64_t right = 0;
  int64_t top = 0;
  int64_t bottom = 0;
};

// "0,0,Text,,<margins>,,{\clip(...)}": everything before the event text.
std::u16string EventPrefix(const EventMargins& margins, int64_t left, int64_t top, int64_t right, int64_t bottom);

// The text box drawn as a filled rectangle under the text (layer -1).
std::string BackgroundLine(uint32_t backgroundColor, int64_t left, int64_t top, int64_t right, int64_t bottom);
