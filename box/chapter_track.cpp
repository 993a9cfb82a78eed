#include "box/chapter_track.h"

#include <algorithm>
#include <vector>

#include "box/box_reader.h"

namespace {

bool IsTextTrack(const Mp4Track& track) {
  // "sbtl" handlers read as "text" with the extensions on.
  return track.handlerType == FourCC("text") &&
         (track.codecTag == FourCC("text") || track.codecTag == FourCC("tx3g"));
}

}  // namespace

void ReadTrackReferences(OpenContext& parser, const BoxSpan& span) {
  ByteCursor& cursor = parser.cursor;
  ReadChildrenOfType(cursor, span, FourCC("chap"), [&](const BoxSpan& reference) {
    // Each id is read from the file, so the list grows only with its bytes.
    for (uint64_t i = 0; i < reference.Size() / 4; ++i) {
      uint32_t id = 0;
      if (!cursor.ReadBE32(id)) return false;
      parser.chapterTracks.namedIds.push_back(id);
    }
    return true;
  });
}

void TakeChapterTracks(OpenContext& parser, uint64_t first) {
  ChapterTracks& chapterTracks = parser.chapterTracks;
  std::vector<uint32_t> ids = std::move(chapterTracks.namedIds);
  chapterTracks.namedIds.clear();
  if (ids.empty()) return;
  // Sorted once, so that looking up every track costs O(log ids).
  std::sort(ids.begin(), ids.end());
  // Only this walk's tracks are looked at, so that a file of many movie
  // boxes costs time linear in its tracks.
  TrackList& tracks = parser.movie.tracks;
  if (first >= tracks.Count()) return;
  std::vector<bool> named(tracks.Count() - first);
  bool any = false;
  for (uint64_t i = first; i < tracks.Count(); ++i) {
    if (!IsTextTrack(tracks[i]) || !std::binary_search(ids.begin(), ids.end(), tracks[i].trackId)) continue;
    if (!any && parser.movie.chapters.Empty() && !chapterTracks.taken) {
      chapterTracks.waiting = std::move(tracks[i]);
      chapterTracks.taken = true;
    }
    named[i - first] = any = true;
  }
  if (any) tracks.RemoveWhere(first, [&](uint64_t index) { return named[index - first]; });
}
