// One "trak": track header, edit list, media header, handler, data references,
// and the walk of a track box's children that the sample table shares.
#pragma once

#include <cstdint>

#include "box/box_reader.h"
#include "box/box_span.h"
#include "box/open_context.h"

// Appends a track, walks the trak payload at the cursor, then completes the
// track (keeping or dropping it). A track held for fragments is walked only:
// it joins the parser's held tracks and is completed once the fragments after
// the movie have been read.
TrackOutcome ParseTrack(OpenContext& parser, const BoxSpan& payload, bool holdForFragments = false);

// Walks the children of the container `span`, calling handle(child header,
// child span) for each; stops at the first outcome other than Kept and
// returns it.
template <typename Handle>
TrackOutcome WalkTrackBoxes(ByteCursor& cursor, const BoxSpan& span, Handle handle) {
  BoxWalk walk(cursor, span);
  BoxHeader child;
  while (walk.Next(child)) {
    const TrackOutcome outcome = handle(child, walk.Child());
    if (outcome != TrackOutcome::Kept) return outcome;
  }
  return TrackOutcome::Kept;
}

inline TrackOutcome KeptUnlessFailed(bool read) { return read ? TrackOutcome::Kept : TrackOutcome::Fatal; }

// The walk of one trak payload into `track`, without the completion step:
// Kept when the walk is over, Dropped or Fatal as the boxes decide.
TrackOutcome WalkTrack(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, const BoxSpan& payload);
