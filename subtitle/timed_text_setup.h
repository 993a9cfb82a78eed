// Timed-text tracks: their sample descriptions and ASS script header.
#pragma once

#include <cstdint>
#include <string>

#include "box/open_context.h"

TrackOutcome ReadTimedTextEntries(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                  uint32_t entryCount);
bool ReadStyleRecord(ByteCursor& cursor, StyleRecord& style);
std::u16string MapFontName(const std::u16string& name);
// Gives every timed-text track its play resolution and script header, from
// the whole track list.
void FinishTimedTextTracks(OpenContext& parser);
// The same result for a track list that has only grown since the last pass:
// the headers already given are redone only when a first video track appears,
// so that a file of many movie boxes is finished in linear time.
void FinishAddedTimedTextTracks(OpenContext& parser);
