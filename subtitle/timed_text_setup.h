// Timed-text tracks: their sample descriptions and ASS script header.
#pragma once

#include <cstdint>
#include <string>

#include "box/open_context.h"

TrackOutcome ReadTimedTextEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                  uint32_t entryCount);
bool ReadStyleRecord(ByteCursor& cursor, StyleRecord& style);
std::u16string MapFontName(const std::u16string& name);
// Gives every timed-text track its play resolution (from the first video
// track, else 640 x 480) and script header. Open runs it once, over the
// finished track list, after its scan.
void FinishTimedTextTracks(TrackList& tracks);
