// The parameter sets of each sample description of a track that has several.
#include "codec/parameter_sets.h"
#include "codec/sample_entries.h"

TrackOutcome KeepEntryParameterSets(OpenContext& parser, Mp4Track& track, TrackScratch& scratch,
                                    const SampleEntryBounds& entry, uint32_t entryType) {
  if (!CarriesParameterSets(track.codecTag)) return TrackOutcome::Kept;
  // Units of every description carry the length size the first one states,
  // which is the one the host's decoder was set up with.
  const uint32_t lengthSize = NalLengthSize(track.codecTag, track.codecPrivate);
  if (track.entryParameterSets.empty())
    track.entryParameterSets.push_back(InBandParameterSets(track.codecTag, track.codecPrivate, lengthSize));

  Mp4Track described;
  described.handlerType = track.handlerType;
  described.codecTag = entryType;
  const TrackOutcome outcome = ParseVideoEntry(parser, described, scratch, entry);
  if (outcome != TrackOutcome::Kept) return outcome;
  track.entryParameterSets.push_back(InBandParameterSets(track.codecTag, described.codecPrivate, lengthSize));
  return TrackOutcome::Kept;
}
