// Sample entries that no reader here knows: with the extensions on, the track
// is dropped with a message a person can act on.
#pragma once

#include "codec/entry_reader.h"

// Reports why the track cannot be played and returns Dropped. An encrypted
// entry ("encv", "enca") names the scheme of its "sinf"/"schm"; any other
// names its own type. The cursor stands at the entry's child boxes.
TrackOutcome DropUnsupportedEntry(OpenContext& parser, const Mp4Track& track, const BoxSpan& entry);
