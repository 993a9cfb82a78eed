// The movie's side of fragmented files: whether fragments are to be read, the
// "trex" defaults, and the completion of the tracks held for the fragments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"

// True when fragments may be read after a movie: the extensions are on and
// the source may be sought. The tracks of such a movie are held (walked, not
// completed) until its walk shows whether an "mvex" makes it fragmented, so
// that the movie is read once, forward.
bool FragmentsReadable(const OpenContext& parser);

// Completes the held tracks from index `first` on in file order, removes the
// dropped ones, and no longer holds any of them. False when a completion is
// fatal.
bool CompleteHeldTracks(OpenContext& state, size_t first);

// "mvex": the "trex" defaults of each track; boxes that cannot be read are
// passed over.
void ReadMovieExtends(OpenContext& parser, const BoxSpan& payload);
