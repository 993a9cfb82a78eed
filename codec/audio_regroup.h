// Completion steps of audio tracks, each doing nothing for other codec tags.
#pragma once

#include "box/open_context.h"

// "QDM2", "Qmp3": one sample per packet.
TrackOutcome RegroupAudioPackets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
// PCM: blocks of whole frames.
TrackOutcome RegroupUncompressedAudio(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
