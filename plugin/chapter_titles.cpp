#include "plugin/chapter_titles.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "box/chapters.h"
#include "host/host_interfaces.h"
#include "plugin/frame_reader.h"
#include "subtitle/shared_text.h"
#include "subtitle/text_encoding.h"

namespace {

// The 16-bit length and the longest title it can give; the boxes after the
// title are never needed.
constexpr uint32_t kLongestTitleSample = 2 + 0xFFFF;

bool HasUtf16Mark(const uint8_t* text, uint32_t length) {
  return length >= 2 && ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE));
}

// The title of a sample's first `size` bytes: UTF-16 behind a byte-order
// mark, else as "chpl" titles are read (a UTF-8 mark dropped). Null when the
// sample holds no title.
SharedBytesRef SampleTitle(const uint8_t* sample, uint32_t size) {
  if (size < 2) return SharedBytesRef();
  uint32_t length = (uint32_t{sample[0]} << 8) | sample[1];
  if (length > size - 2) return SharedBytesRef();
  const uint8_t* text = sample + 2;
  if (HasUtf16Mark(text, length)) {
    SharedBytesRef marked = NewSharedBytes(length);
    std::copy(text, text + length, marked.MutableData());
    const std::u16string wide = DecodeSampleText(std::move(marked));
    return ChapterTitleFromUtf16(wide.data(), static_cast<uint32_t>(wide.size()));
  }
  if (length >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) {
    text += 3;
    length -= 3;
  }
  return ChapterTitle(reinterpret_cast<const char*>(text), static_cast<int>(length));
}

enum class SampleRead { kRead, kMissing, kNotHeld };

// The `count` bytes at absolute `position`: what the window holds or its
// next load will, and (seeks allowed) one read of exactly the rest.
SampleRead ReadSampleBytes(OpenContext& state, uint64_t position, uint8_t* bytes, uint32_t count) {
  const uint32_t held = state.cursor.CopyNear(position, bytes, count);
  if (held == count) return SampleRead::kRead;
  if (state.avoidSeeks) return SampleRead::kNotHeld;
  uint32_t length = count - held;
  if (!state.source || FAILED(state.source->ReadAt(position + held, bytes + held, &length)) || length != count - held)
    return SampleRead::kMissing;
  return SampleRead::kRead;
}

// One chapter per sample in sample order while the tables give the samples
// a place and a time; false when a title lies where it cannot be read
// without seeks.
bool AppendSampleChapters(OpenContext& state, const Mp4Track& track) {
  std::vector<uint8_t> sample(kLongestTitleSample);
  TrackCursor cursor;
  PlaceCursor(track, 0, cursor);
  // Samples without a title count too, so that the walk itself is bounded.
  for (uint64_t visited = 0; cursor.sampleIndex < track.sampleCount; ++visited, AdvanceCursor(track, cursor)) {
    if (visited == kMaxChapters) {
      ReportChaptersCut(state);
      return true;
    }
    const uint32_t size = std::min(track.SampleSize(cursor.sampleIndex), kLongestTitleSample);
    // A place beyond the 64-bit range holds no sample.
    if (cursor.position > UINT64_MAX - state.movie.startOffset) continue;
    const SampleRead read = ReadSampleBytes(state, state.movie.startOffset + cursor.position, sample.data(), size);
    if (read == SampleRead::kNotHeld) return false;
    if (read == SampleRead::kMissing) continue;
    ChapterRecord chapter;
    // Times before the start count as the start.
    chapter.start = cursor.time > 0 ? static_cast<uint64_t>(cursor.time) / 100 : 0;
    chapter.title = SampleTitle(sample.data(), size);
    if (chapter.title.Get() && !state.movie.chapters.Append(std::move(chapter))) return true;
  }
  return true;
}

}  // namespace

void ReadChapterTrackTitles(OpenContext& state) {
  std::optional<Mp4Track> track = std::move(state.chapterTracks.waiting);
  state.chapterTracks.waiting.reset();
  if (!track) return;
  const uint64_t before = state.movie.chapters.Count();
  if (AppendSampleChapters(state, *track)) return;
  // A host that cannot seek cannot give the rest of the titles.
  state.movie.chapters.Resize(before);
  state.ReportError("the chapter track is not read without a seekable source.");
}
