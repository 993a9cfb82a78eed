/*
 * Appends one track to the movie and fills it by descending through the nested boxes of a "trak"
 * payload. Each level passes a callback to WalkTrackBoxes that picks a reader by box type and lets
 * unknown types through as Kept. The levels share the parser's cursor, the track and a
 * TrackScratch holding what completion still needs. A reader that returns false becomes Fatal, and
 * the first outcome other than Kept ends every level above it. ParseTrack then completes the
 * track, holds it for fragments or removes it.
 */
#include "box/track_box.h"

#include "box/box_reader.h"
#include "box/chapter_track.h"
#include "box/codec_handover.h"
#include "box/edit_list.h"
#include "box/media_header.h"
#include "box/sample_table.h"

namespace {

// The clockwise quarter turn that a matrix of a, b, c, d (16.16) makes, as
// phones write for video shot upright; 0 for any other matrix.
uint32_t QuarterTurn(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  // In 16.16, 1.0 is 0x10000 and -1.0 is its two's complement, 0xFFFF0000, so the unsigned entries
  // can be compared without a cast.
  constexpr uint32_t kOne = 0x10000;
  constexpr uint32_t kMinusOne = 0xFFFF0000;
  // The matrix takes (x, y) to (a*x + c*y, b*x + d*y): here (1, 0) goes to (0, 1), right to down,
  // which is clockwise because y grows downwards.
  if (a == 0 && b == kOne && c == kMinusOne && d == 0) return 90;
  if (a == kMinusOne && b == 0 && c == 0 && d == kMinusOne) return 180;
  if (a == 0 && b == kMinusOne && c == kOne && d == 0) return 270;
  return 0;
}

bool ReadTrackHeader(OpenContext& parser, Mp4Track& track) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags)) return false;
  // Creation and modification times, the track id; then reserved, duration,
  // reserved words, layer, alternate group, volume and the matrix entries
  // a, b, u, c, d, v.
  cursor.Skip(version == 1 ? 16 : 8);
  if (!cursor.ReadBE32(track.trackId)) return false;
  // Four reserved bytes and the duration, which is 8 bytes wide in version 1 and 4 otherwise.
  cursor.Skip(version == 1 ? 12 : 8);
  cursor.Skip(16);
  uint32_t matrix[6] = {};
  for (uint32_t& entry : matrix)
    if (!cursor.ReadBE32(entry)) return false;
  // The entries are stored row by row, so indexes 2 and 5 are u and v and are passed over.
  if (parser.extensions) track.rotation = QuarterTurn(matrix[0], matrix[1], matrix[3], matrix[4]);
  uint32_t x = 0;
  uint32_t y = 0;
  if (!cursor.ReadBE32(x) || !cursor.ReadBE32(y)) return false;
  // Offsets can be negative: 0xFFFF0000 becomes -65536, which is -1.0 in 16.16.
  track.translationX = static_cast<int32_t>(x);
  track.translationY = static_cast<int32_t>(y);
  // The last matrix entry, w.
  cursor.Skip(4);
  return cursor.ReadBE32(track.displayWidth) && cursor.ReadBE32(track.displayHeight);
}

bool IsDataReferenceEntry(uint32_t type) {
  return type == FourCC("alis") || type == FourCC("cios") || type == FourCC("url ");
}

// "dref": one self-containment byte per entry. The entries are read by count,
// not bounded by the box; every entry moves the cursor forward.
bool ReadDataReferences(OpenContext& parser, TrackScratch& scratch) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t count = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || !cursor.ReadBE32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    BoxHeader entry;
    if (!ReadBoxHeader(cursor, entry)) return false;
    const BoxSpan entrySpan = PayloadSpan(cursor, entry);
    uint8_t selfContained = 0;
    if (IsDataReferenceEntry(entry.type)) {
      if (!ReadFullBoxHeader(cursor, version, flags)) return false;
      // Bit 0 of the flags says the media data is in the same file as this box.
      selfContained = flags & 1;
    }
    // Other entry types are stored as 0 instead of being left out, so that positions in the list
    // still match the indexes that sample entries use.
    scratch.dataReferences.push_back(selfContained);
    // Passes over whatever the entry holds beyond its header, such as a URL, so the next read
    // starts at the next entry.
    cursor.Seek(entrySpan.end);
  }
  return true;
}

TrackOutcome WalkMediaInformation(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                  const BoxSpan& payload) {
  return WalkTrackBoxes(parser.cursor, payload, [&](const BoxHeader& child, const BoxSpan& childSpan) {
    switch (child.type) {
      case FourCC("dinf"):
        return KeptUnlessFailed(ReadChildrenOfType(parser.cursor, childSpan, FourCC("dref"), [&](const BoxSpan&) {
          return ReadDataReferences(parser, scratch);
        }));
      case FourCC("stbl"):
        // Passed on unconverted, since the sample table can also end the walk with Dropped, which
        // a bool reader cannot express.
        return ParseSampleTable(parser, track, scratch, childSpan);
      default:
        return TrackOutcome::Kept;
    }
  });
}

TrackOutcome WalkMedia(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& payload) {
  return WalkTrackBoxes(parser.cursor, payload, [&](const BoxHeader& child, const BoxSpan& childSpan) {
    switch (child.type) {
      case FourCC("hdlr"):
        return KeptUnlessFailed(ReadHandler(parser, track, childSpan));
      case FourCC("mdhd"):
        return KeptUnlessFailed(ReadMediaHeader(parser, track, scratch));
      case FourCC("minf"):
        return WalkMediaInformation(parser, track, scratch, childSpan);
      default:
        return TrackOutcome::Kept;
    }
  });
}

}  // namespace

TrackOutcome WalkTrack(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& payload) {
  return WalkTrackBoxes(parser.cursor, payload, [&](const BoxHeader& child, const BoxSpan& childSpan) {
    switch (child.type) {
      case FourCC("tkhd"):
        return KeptUnlessFailed(ReadTrackHeader(parser, track));
      case FourCC("edts"):
        return KeptUnlessFailed(ReadChildrenOfType(parser.cursor, childSpan, FourCC("elst"), [&](const BoxSpan&) {
          return ReadEditList(parser, track, scratch);
        }));
      case FourCC("mdia"):
        return WalkMedia(parser, track, scratch, childSpan);
      case FourCC("tref"):
        // The outcome is Kept whatever the references hold, so they cannot cost the movie this
        // track.
        if (parser.extensions) ReadTrackReferences(parser, childSpan);
        return TrackOutcome::Kept;
      default:
        return TrackOutcome::Kept;
    }
  });
}

TrackOutcome ParseTrack(OpenContext& parser, const BoxSpan& payload, bool holdForFragments) {
  if (!parser.movie.tracks.Append(Mp4Track())) return TrackOutcome::Fatal;
  // Nothing appends to the track list while this track is read, so the
  // reference stays valid.
  Mp4Track& track = parser.movie.tracks.Last();
  TrackScratch scratch;
  TrackOutcome outcome = WalkTrack(parser, track, scratch, payload);
  if (outcome == TrackOutcome::Kept && holdForFragments) {
    // The track is held by index because later appends may move the list's elements. The scratch
    // is moved out, so it must not be used after this.
    parser.heldTracks.push_back(HeldTrack{parser.movie.tracks.Count() - 1, std::move(scratch), 0});
    return outcome;
  }
  if (outcome == TrackOutcome::Kept) outcome = CompleteTrack(parser, track, scratch);
  // Covers a drop by the walk as well as by completion. The track is still the last one, so
  // RemoveLast takes the right entry; after Fatal it stays in the list.
  if (outcome == TrackOutcome::Dropped) parser.movie.tracks.RemoveLast();
  return outcome;
}
