// Fragmented movies, read only with the extensions on: every "moof" after the
// movie folded into its track's tables, so that frame reading and seeking
// see one track as if the movie had described it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "box/box_span.h"
#include "box/open_context.h"
#include "box/track_id_lookup.h"
#include "platform/win_types.h"

// The fragments met by one top-level scan. The tracks of a fragmented movie
// are held back from completion while the scan goes on; Finish completes
// them. Whatever happens, nothing held outlives the scan.
class FragmentScan {
 public:
  explicit FragmentScan(OpenContext& state) : state_(state) {}
  ~FragmentScan();
  FragmentScan(const FragmentScan&) = delete;
  FragmentScan& operator=(const FragmentScan&) = delete;

  // True while tracks wait for fragments.
  bool Waiting() const { return !state_.heldTracks.empty(); }
  // Folds one top-level "moof" into the held tracks. `moofStart` is the
  // absolute position of its first byte.
  void ReadMovieFragment(uint64_t moofStart, const BoxSpan& payload);
  // Completes the held tracks (keeping or dropping each) and gives the scan's
  // result: `status`, or E_FAIL when a completion is fatal or no track and no
  // redirect remain.
  HRESULT Finish(HRESULT status);

 private:
  // The "trex" defaults of a track (zeros when it has none) and the held
  // track of an id, the first of each in file order.
  TrackExtends ExtendsOf(uint32_t trackId);
  HeldTrack* HeldTrackOf(uint32_t trackId);

  OpenContext& state_;
  TrackIdLookup extendsById_;
  TrackIdLookup heldById_;
};
