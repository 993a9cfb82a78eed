// The movie's side of fragmented files: whether fragments are to be read, the
// "trex" defaults, and the completion of the tracks held for the fragments.
#include "box/movie_extends.h"

#include <iterator>
#include <vector>

#include "box/box_reader.h"
#include "box/codec_handover.h"

bool FragmentsReadable(const OpenContext& parser) {
  // Without seeks the scan ends after the movie, so no fragment is ever read.
  return parser.extensions && !parser.avoidSeeks;
}

bool CompleteHeldTracks(OpenContext& state, size_t first) {
  if (first >= state.heldTracks.size()) return true;
  // Taken out first, so that nothing is completed twice whatever happens.
  std::vector<HeldTrack> held(std::make_move_iterator(state.heldTracks.begin() + first),
                              std::make_move_iterator(state.heldTracks.end()));
  state.heldTracks.resize(first);
  // The held tracks are the last ones of the list, in order: only they are
  // looked at, so that a file of many movie boxes costs each box its own tracks.
  const uint64_t from = held.front().index;
  std::vector<bool> dropped(state.movie.tracks.Count() - from);
  for (HeldTrack& track : held) {
    const TrackOutcome outcome = CompleteTrack(state, state.movie.tracks[track.index], track.scratch);
    if (outcome == TrackOutcome::Fatal) return false;
    if (outcome == TrackOutcome::Dropped) dropped[track.index - from] = true;
  }
  state.movie.tracks.RemoveWhere(from, [&](uint64_t index) { return dropped[index - from]; });
  return true;
}

void ReadMovieExtends(OpenContext& parser, const BoxSpan& payload) {
  ByteCursor& cursor = parser.cursor;
  BoxWalk walk(cursor, payload);
  BoxHeader child;
  while (walk.NextOfType(FourCC("trex"), child)) {
    // The full-box header and five fields.
    if (child.payloadSize < 24) continue;
    uint8_t version = 0;
    uint32_t flags = 0;
    TrackExtends extends;
    if (ReadFullBoxHeader(cursor, version, flags) && cursor.ReadBE32(extends.trackId) &&
        cursor.ReadBE32(extends.descriptionIndex) && cursor.ReadBE32(extends.duration) &&
        cursor.ReadBE32(extends.size) && cursor.ReadBE32(extends.flags))
      parser.trackExtends.push_back(extends);
  }
}
