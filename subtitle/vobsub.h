// MPEG-4 subpicture tracks: VobSub and the text subtitle kinds.
#pragma once

#include "box/parser_state.h"

TrackOutcome ReadSubtitleEntry(ParserState& parser, Mp4Track& track);
TrackOutcome BuildVobSubHeader(ParserState& parser, Mp4Track& track);
