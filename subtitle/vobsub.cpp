/*
 * Reads the "esds" of an MPEG-4 subpicture entry and turns a VobSub track's binary palette into a
 * text header. ReadSubtitleEntry must run first, as it fills codecPrivate and changes codecTag
 * from mp4s to the actual kind. BuildVobSubHeader then replaces the palette in codecPrivate with
 * the text, so it must run only once per track.
 */
#include "subtitle/vobsub.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "codec/codec_table.h"
#include "codec/esds.h"
#include "subtitle/shared_text.h"

namespace {

constexpr uint32_t kMp4s = FourCC("mp4s");
constexpr uint32_t kVobs = FourCC("vobs");
constexpr uint32_t kPaletteBytes = 64;  // 16 entries of 0, Y, Cr, Cb
// Sizes are 16.16 fixed point, as in the track header.
constexpr uint32_t kDefaultWidth = 720u << 16;
constexpr uint32_t kDefaultHeight = 576u << 16;

int ClampToByte(int value) { return std::min(255, std::max(0, value)); }

// One DVD palette entry (0, Y, Cr, Cb: the order real files store) as six
// hexadecimal digits of red, green and blue, by the integer BT.601 formulas.
void AppendPaletteColour(std::string& text, const uint8_t* entry) {
  const int c = entry[1] - 16;
  const int e = entry[2] - 128;  // Cr
  const int d = entry[3] - 128;  // Cb
  // For Y 235 with Cr and Cb 128, c is 219 and (298 * 219 + 128) >> 8 is 255 in all three, giving
  // "ffffff". Strong colours leave the range: Y 16 with Cr 255 makes green -103, clamped to 0.
  // Without the clamp a value could need more than two digits.
  const int red = ClampToByte((298 * c + 409 * e + 128) >> 8);
  const int green = ClampToByte((298 * c - 100 * d - 208 * e + 128) >> 8);
  const int blue = ClampToByte((298 * c + 516 * d + 128) >> 8);
  char digits[7];
  std::snprintf(digits, sizeof(digits), "%02x%02x%02x", red, green, blue);
  text += digits;
}

}  // namespace

TrackOutcome ReadSubtitleEntry(OpenContext& parser, Mp4Track& track, const BoxSpan& entry) {
  if (track.codecTag != kMp4s) return TrackOutcome::Dropped;
  EsInfo info;
  if (!ReadEsds(parser.cursor, info, track.codecPrivate, entry)) return TrackOutcome::Dropped;
  const ObjectTypeRow* row = FindObjectType(kMp4s, info.objectTypeIndication, false);
  if (!row) return TrackOutcome::Dropped;
  track.codecTag = row->codecTag;
  // Only VobSub needs a palette; other kinds pass with any length.
  if (track.codecTag == kVobs && track.codecPrivate.Length() < kPaletteBytes) return TrackOutcome::Dropped;
  return TrackOutcome::Kept;
}

TrackOutcome BuildVobSubHeader(OpenContext&, Mp4Track& track) {
  if (track.codecTag != kVobs) return TrackOutcome::Kept;
  // ReadSubtitleEntry lets no shorter palette through; this keeps the reads
  // below inside the buffer whatever the caller.
  if (track.codecPrivate.Length() < kPaletteBytes) return TrackOutcome::Dropped;
  // One zero side replaces both.
  if (track.displayWidth == 0 || track.displayHeight == 0) {
    track.displayWidth = kDefaultWidth;
    track.displayHeight = kDefaultHeight;
  }
  char size[32];
  std::snprintf(size, sizeof(size), "size: %ux%u\n", track.displayWidth >> 16, track.displayHeight >> 16);
  std::string text = size;
  text +=
      "org: 0, 0\n"
      "scale: 100%, 100%\n"
      "alpha: 100%\n"
      "smooth: OFF\n"
      "fadein/out: 50, 50\n"
      "align: OFF at LEFT TOP\n"
      "time offset: 0\n"
      "forced subs: OFF\n"
      "palette: ";
  // Points into the buffer that codecPrivate holds, so the palette must be fully read before the
  // assignment below.
  const uint8_t* palette = track.codecPrivate.Data();
  for (uint32_t k = 0; k < 16; ++k) {
    if (k > 0) text += ", ";
    AppendPaletteColour(text, palette + 4 * k);
  }
  text += "\ncustom colors: OFF, tridx: 0000, colors: 000000, 000000, 000000, 000000";
  track.codecPrivate = SharedBytesFromText(text);
  return TrackOutcome::Kept;
}
