#include "codec/unsupported_entry.h"

#include <string>

#include "box/box_reader.h"
#include "codec/entry_reader.h"

namespace {

// The scheme type of the entry's protection scheme information, 0 when the
// entry has none that can be read.
uint32_t ProtectionScheme(ByteCursor& cursor, const BoxSpan& entry) {
  uint64_t payloadSize = 0;
  if (!FindChildBox(cursor, entry, FourCC("sinf"), payloadSize)) return 0;
  if (!FindChildBox(cursor, entry.Child(cursor, payloadSize), FourCC("schm"), payloadSize)) return 0;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t scheme = 0;
  if (payloadSize < 8 || !ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(scheme)) return 0;
  return scheme;
}

}  // namespace

TrackOutcome DropUnsupportedEntry(OpenContext& parser, const Mp4Track& track, const BoxSpan& entry) {
  // Tracks are named by their "tkhd" track_ID, as the file and other tools name them.
  const std::string name = "track " + std::to_string(track.trackId);
  std::string message;
  if (track.codecTag == FourCC("encv") || track.codecTag == FourCC("enca")) {
    const uint32_t scheme = ProtectionScheme(parser.cursor, entry);
    const std::string named = scheme ? " (" + FourCCText(scheme) + ")" : std::string();
    message = name + " is encrypted" + named + "; it cannot be played without its key";
  } else {
    message = name + ": '" + FourCCText(track.codecTag) + "' is not supported; skipped";
  }
  parser.ReportError(message.c_str());
  return TrackOutcome::Dropped;
}
