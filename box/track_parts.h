// The readers of the boxes inside one "trak", shared by the track walk and the
// sample table walk.
#pragma once

#include <cstdint>

#include "box/box_reader.h"
#include "box/open_context.h"

// Walks the children of a container of `payloadSize` bytes at the cursor,
// calling handle(child header, child end) for each; stops at the first
// outcome other than Kept and returns it.
template <typename Handle>
TrackOutcome WalkTrackBoxes(ByteCursor& cursor, uint64_t payloadSize, Handle handle) {
  BoxWalk walk(cursor, payloadSize);
  BoxHeader child;
  while (walk.Next(child)) {
    const TrackOutcome outcome = handle(child, walk.ChildEnd());
    if (outcome != TrackOutcome::Kept) return outcome;
  }
  return TrackOutcome::Kept;
}

inline TrackOutcome KeptUnlessFailed(bool read) { return read ? TrackOutcome::Kept : TrackOutcome::Fatal; }

// The walk of one trak payload into `track`, without the completion step:
// Kept when the walk is over, Dropped or Fatal as the boxes decide.
TrackOutcome WalkTrack(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint64_t payloadSize);

// "elst": the edit offset, or an empty edit's delay waiting for the media timescale.
bool ReadEditList(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
// Turns a pending empty edit into the edit offset once both timescales are known.
void ApplyEmptyEditDelay(const OpenContext& parser, Mp4Track& track, const TrackScratch& scratch);

// "mdhd": the media timescale and language.
bool ReadMediaHeader(OpenContext& parser, Mp4Track& track, TrackScratch& scratch);
// "hdlr" ending at `boxEnd`: the handler type and the zero-terminated name.
bool ReadHandler(OpenContext& parser, Mp4Track& track, uint64_t boxEnd);
// The packed "mdhd" language (15 bits) as three ISO 639-2/T letters; 0 leaves
// `language` as it is.
void DecodeLanguage(uint32_t code, char (&language)[4]);
// The ISO 639-2/T code of a Macintosh language code, or null when it has none.
const char* MacLanguageToIso(uint32_t code);

// The data_reference_index of a sample entry: Kept when it names a
// self-contained entry of the track's "dref"; Dropped otherwise, reported when
// it names no entry at all.
TrackOutcome CheckDataReference(OpenContext& parser, const TrackScratch& scratch, uint32_t index);

// "stsd" ending at `boxEnd`: checks the one sample description (with the
// extensions on, several of one type) and hands it to its entry parser.
TrackOutcome ReadSampleDescriptions(OpenContext& parser, Mp4Track& track, TrackScratch& scratch, uint64_t boxEnd);
