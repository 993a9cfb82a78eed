// QuickTime chapter tracks, with the extensions on: text tracks that another
// track names in "tref"/"chap". Each of their samples is a chapter (a 16-bit
// length, the title, then optional boxes such as "encd"), so they are never
// offered as tracks; the first one's titles are the chapters of a movie that
// has no "chpl" ones.
#pragma once

#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// "tref" payload at the cursor: notes the track ids its "chap" boxes name.
void ReadTrackReferences(OpenContext& parser, const BoxSpan& span);

// At the end of a movie walk, once its tracks are completed: takes the
// completed text tracks from index `first` on that the noted ids name out of
// the track list, in one pass, and keeps the first of them for its titles
// when the movie has no chapters and no chapter track has been taken before.
void TakeChapterTracks(OpenContext& parser, uint64_t first);
