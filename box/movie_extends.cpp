// The movie's side of fragmented files: whether fragments are to be read, the
// "trex" defaults, and the completion of the tracks held for the fragments.
#include <vector>

#include "box/box_reader.h"
#include "box/fragments.h"
#include "box/sample_table.h"
#include "subtitle/timed_text_setup.h"

namespace {

// Completes every held track in file order, then removes the dropped ones
// in one pass. False when a completion is fatal.
bool CompleteHeldTracks(ParserState& state) {
  std::vector<bool> dropped(state.tracks.Count());
  for (HeldTrack& held : state.heldTracks) {
    const TrackOutcome outcome = CompleteTrack(state, state.tracks[held.index], held.scratch);
    if (outcome == TrackOutcome::Fatal) return false;
    if (outcome == TrackOutcome::Dropped) dropped[held.index] = true;
  }
  state.tracks.RemoveWhere([&](uint64_t index) { return dropped[index]; });
  return true;
}

}  // namespace

bool MovieHasExtends(ParserState& parser, uint64_t payloadSize) {
  // Without seeks the scan ends after the movie, so no fragment is ever read.
  if (!parser.extensions || parser.avoidSeeks) return false;
  ByteCursor& cursor = parser.cursor;
  const uint64_t start = cursor.Position();
  uint64_t budget = payloadSize;
  const bool found = FindChildBox(cursor, budget, FourCC("mvex"));
  cursor.Seek(start);
  return found;
}

void ReadMovieExtends(ParserState& parser, uint64_t payloadSize) {
  ByteCursor& cursor = parser.cursor;
  BoxWalk walk(cursor, payloadSize);
  BoxHeader child;
  while (walk.Next(child)) {
    // The full-box header and five fields.
    if (child.type != FourCC("trex") || child.payloadSize < 24) continue;
    uint8_t version = 0;
    uint32_t flags = 0;
    TrackExtends extends;
    if (ReadFullBoxHeader(cursor, version, flags) && cursor.ReadBE32(extends.trackId) &&
        cursor.ReadBE32(extends.descriptionIndex) && cursor.ReadBE32(extends.duration) &&
        cursor.ReadBE32(extends.size) && cursor.ReadBE32(extends.flags))
      parser.trackExtends.push_back(extends);
  }
}

FragmentScan::~FragmentScan() {
  state_.heldTracks.clear();
  state_.trackExtends.clear();
}

HRESULT FragmentScan::Finish(HRESULT status) {
  if (state_.heldTracks.empty() || FAILED(status)) return status;
  const bool completed = CompleteHeldTracks(state_);
  state_.heldTracks.clear();
  if (!completed) return E_FAIL;
  // Dropped tracks may have changed which video track sizes the timed text.
  FinishTimedTextTracks(state_);
  if (state_.tracks.Empty() && state_.redirects.Empty()) {
    state_.ReportError("no supported tracks found.");
    return E_FAIL;
  }
  return status;
}
