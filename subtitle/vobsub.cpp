#include "subtitle/vobsub.h"

TrackOutcome ReadSubtitleEntry(ParserState&, Mp4Track&) { return TrackOutcome::Dropped; }
TrackOutcome BuildVobSubHeader(ParserState&, Mp4Track&) { return TrackOutcome::Kept; }
