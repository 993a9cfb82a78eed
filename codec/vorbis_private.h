// The completion step of "vorb" tracks (nothing for other codec tags).
#pragma once

#include "box/open_context.h"

TrackOutcome SetUpVorbis(OpenContext& parser, Mp4Track& track);
