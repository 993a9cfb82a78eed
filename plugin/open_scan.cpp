#include "plugin/open_scan.h"

#include "box/box_reader.h"
#include "box/fragments.h"
#include "box/movie_box.h"
#include "plugin/chapter_titles.h"
#include "subtitle/timed_text_setup.h"

namespace {

// Without seeks, boxes up to this size may still be read past before the movie.
constexpr uint64_t kUnseekableBoxLimit = 65536;

// Anything but printable ASCII is not a box header: the data has ended or
// the file is not what it claims.
bool IsPrintableType(uint32_t type) {
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t character = (type >> shift) & 0xFF;
    if (character < 32 || character > 126) return false;
  }
  return true;
}

// Reads the brands of an "ftyp", which are not used. False ends the scan.
bool ReadFileType(OpenContext& state) {
  uint32_t majorBrand = 0;
  uint32_t minorVersion = 0;
  return state.cursor.ReadBE32(majorBrand) && state.cursor.ReadBE32(minorVersion);
}

}  // namespace

HRESULT ScanTopLevelBoxes(OpenContext& state) {
  ByteCursor& cursor = state.cursor;
  HRESULT status = E_FAIL;
  bool fileTypeSeen = false;
  bool movieMet = false;
  bool stopReported = false;  // a message already says why the scan ended
  FragmentScan fragments(state);
  for (;;) {
    state.movie.scanPosition = cursor.Position();
    uint8_t extendedType[16];
    BoxHeader box;
    box.extendedType = extendedType;
    if (!ReadBoxHeader(cursor, box) || box.undersized || !IsPrintableType(box.type)) break;
    const BoxSpan payload = PayloadSpan(cursor, box);
    if (box.type == FourCC("ftyp")) {
      if (fileTypeSeen) break;
      if (box.payloadSize < 8) {
        state.ReportError("ftyp box is too small.");
        stopReported = true;
        break;
      }
      if (!ReadFileType(state)) break;
      fileTypeSeen = true;
    } else if (box.type == FourCC("moov")) {
      movieMet = true;
      if (!ParseMovie(state, payload)) break;
      // Chapter titles often follow the movie, where the scan's next window
      // holds them.
      cursor.Seek(payload.end);
      ReadChapterTrackTitles(state);
      if (state.movie.tracks.Empty() && state.movie.redirects.Empty())
        state.ReportError("no supported tracks found.");
      else
        status = S_OK;
      if (state.avoidSeeks) break;
    } else if (box.type == FourCC("moof") && fragments.Waiting()) {
      fragments.ReadMovieFragment(state.movie.scanPosition, payload);
    } else if (state.avoidSeeks && (box.type == FourCC("mdat") || box.payloadSize > kUnseekableBoxLimit)) {
      state.ReportError("This MP4 file requires a seekable source.");
      stopReported = true;
      break;
    }
    // Whatever the box's reader did, the next box starts where this one ends.
    cursor.Seek(payload.end);
  }
  // Most often a recording cut off before its movie box was written.
  if (state.extensions && !movieMet && !stopReported)
    state.ReportError("no movie box found; the file may be incomplete");
  const HRESULT result = fragments.Finish(status);
  // A fragmented movie's chapter track is taken once its fragments are in.
  ReadChapterTrackTitles(state);
  state.chapterTracks = ChapterTracks();
  // Once, over the finished list: fragment completion may drop tracks, and
  // any movie box may hold the video track that sizes the text.
  if (SUCCEEDED(result)) FinishTimedTextTracks(state.movie.tracks);
  return result;
}

uint64_t FileDuration(const TrackList& tracks) {
  uint64_t longest = 0;
  for (const Mp4Track& track : tracks) {
    if (track.timescale == 0) continue;  // no media header, so no time
    const uint64_t duration = ToNanoseconds(track.sampleTimeTotal, track.timescale);
    if (duration > longest) longest = duration;
  }
  return longest;
}
