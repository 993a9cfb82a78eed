// Reading movie fragments: each "traf" of a "moof" is read whole and its data
// offsets resolved before anything reaches the track, so that a fragment
// that cannot be used leaves the track as it was.
#include "box/fragments.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "box/box_reader.h"
#include "box/chapter_track.h"
#include "box/fragment_tables.h"
#include "box/movie_extends.h"

namespace {

// "tfhd" flags.
constexpr uint32_t kBaseDataOffset = 0x1;
constexpr uint32_t kDescriptionIndex = 0x2;
constexpr uint32_t kDefaultDuration = 0x8;
constexpr uint32_t kDefaultSize = 0x10;
constexpr uint32_t kDefaultFlags = 0x20;
constexpr uint32_t kDurationIsEmpty = 0x10000;
constexpr uint32_t kDefaultBaseIsMoof = 0x20000;
// "trun" flags.
constexpr uint32_t kDataOffset = 0x1;
constexpr uint32_t kFirstSampleFlags = 0x4;
constexpr uint32_t kSampleDuration = 0x100;
constexpr uint32_t kSampleSize = 0x200;
constexpr uint32_t kSampleFlags = 0x400;
constexpr uint32_t kSampleCompositionOffset = 0x800;

// Offsets of fragment data stop here, well inside every position range.
constexpr uint64_t kLargestOffset = uint64_t{1} << 63;

constexpr char kInvalidFragment[] = "invalid track fragment skipped.";
constexpr char kFragmentOutsideFile[] = "track fragment data lies outside the file; skipped.";

struct FragmentHeader {
  uint32_t flags = 0;
  uint64_t baseDataOffset = 0;
  uint32_t descriptionIndex = 0;
  FragmentSample defaults;
};

// The bytes of the 32-bit fields whose flags are set.
uint64_t FieldBytes(uint32_t flags, std::initializer_list<uint32_t> fieldFlags) {
  uint64_t bytes = 0;
  for (uint32_t flag : fieldFlags)
    if (flags & flag) bytes += 4;
  return bytes;
}

// Reads the field when its flag is set; keeps `value` otherwise.
bool ReadIf(ByteCursor& cursor, uint32_t flags, uint32_t flag, uint32_t& value) {
  return (flags & flag) == 0 || cursor.ReadBE32(value);
}

// "tfhd": the track, the base data offset and the defaults over the "trex"
// ones, which `extendsOf` gives for a track id.
template <typename ExtendsOf>
bool ReadFragmentHeader(OpenContext& parser, const BoxSpan& box, ExtendsOf extendsOf, uint32_t& trackId,
                        FragmentHeader& header) {
  ByteCursor& cursor = parser.cursor;
  uint8_t version = 0;
  if (!ReadFullBoxHeader(cursor, version, header.flags)) return false;
  const uint32_t flags = header.flags;
  const uint64_t fields = 4 + (flags & kBaseDataOffset ? 8 : 0) +
                          FieldBytes(flags, {kDescriptionIndex, kDefaultDuration, kDefaultSize, kDefaultFlags});
  if (fields > box.BytesLeft(cursor) || !cursor.ReadBE32(trackId)) return false;
  const TrackExtends extends = extendsOf(trackId);
  header.descriptionIndex = extends.descriptionIndex;
  header.defaults = FragmentSample{extends.duration, extends.size, extends.flags, 0};
  return ((flags & kBaseDataOffset) == 0 || cursor.ReadBE64(header.baseDataOffset)) &&
         ReadIf(cursor, flags, kDescriptionIndex, header.descriptionIndex) &&
         ReadIf(cursor, flags, kDefaultDuration, header.defaults.duration) &&
         ReadIf(cursor, flags, kDefaultSize, header.defaults.size) &&
         ReadIf(cursor, flags, kDefaultFlags, header.defaults.flags);
}

// "tfdt": 64-bit in version 1.
bool ReadDecodeTime(ByteCursor& cursor, const BoxSpan& box, TrackFragment& fragment) {
  uint8_t version = 0;
  uint32_t flags = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) || box.BytesLeft(cursor) < (version == 1 ? 8u : 4u))
    return false;
  fragment.hasDecodeTime = true;
  if (version == 1) return cursor.ReadBE64(fragment.decodeTime);
  uint32_t time = 0;
  if (!cursor.ReadBE32(time)) return false;
  fragment.decodeTime = time;
  return true;
}

bool ReadRunSamples(ByteCursor& cursor, uint32_t flags, FragmentRun& run) {
  run.samples.resize(run.count);
  for (uint32_t i = 0; i < run.count; ++i) {
    FragmentSample& sample = run.samples[i];
    sample = run.common;
    if (i == 0) sample.flags = run.firstFlags;
    if (!ReadIf(cursor, flags, kSampleDuration, sample.duration) || !ReadIf(cursor, flags, kSampleSize, sample.size) ||
        !ReadIf(cursor, flags, kSampleFlags, sample.flags) ||
        !ReadIf(cursor, flags, kSampleCompositionOffset, sample.compositionOffset))
      return false;
  }
  return true;
}

// Where a run's data starts: base + data_offset when it has one, else right
// after the previous run's data. False when that leaves the offset range.
bool ResolveRunOffset(uint64_t base, uint64_t previousEnd, bool hasOffset, int32_t dataOffset, uint64_t& offset) {
  if (base > kLargestOffset) return false;
  if (!hasOffset) {
    offset = previousEnd;
    return true;
  }
  if (dataOffset < 0) {
    const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(dataOffset));
    if (back > base) return false;
    offset = base - back;
    return true;
  }
  offset = base + static_cast<uint64_t>(dataOffset);
  return offset <= kLargestOffset;
}

// The bytes of the run's samples; false past the offset range.
bool RunDataEnd(const FragmentRun& run, uint64_t& end) {
  uint64_t bytes = 0;
  if (run.samples.empty()) {
    bytes = uint64_t{run.count} * run.common.size;  // below 2^64
  } else {
    for (const FragmentSample& sample : run.samples) bytes += sample.size;
  }
  if (bytes > kLargestOffset - run.offset) return false;
  end = run.offset + bytes;
  return true;
}

// "trun". `dataEnd` is where the previous run's data ended and becomes where
// this one's does.
bool ReadTrackRun(ByteCursor& cursor, const BoxSpan& box, const FragmentHeader& header, uint64_t base,
                  uint64_t& dataEnd, FragmentRun& run) {
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t dataOffset = 0;
  if (!ReadFullBoxHeader(cursor, version, flags) ||
      4 + FieldBytes(flags, {kDataOffset, kFirstSampleFlags}) > box.BytesLeft(cursor) ||
      !cursor.ReadBE32(run.count) || !ReadIf(cursor, flags, kDataOffset, dataOffset))
    return false;
  run.descriptionIndex = header.descriptionIndex;
  run.common = header.defaults;
  run.firstFlags = header.defaults.flags;
  if (!ReadIf(cursor, flags, kFirstSampleFlags, run.firstFlags)) return false;
  run.hasCompositionOffsets = (flags & kSampleCompositionOffset) != 0;
  // The count sizes nothing until the box is known to hold its samples; a
  // run without per-sample fields is bounded by its data, which must lie in
  // the file, so each of its samples needs a byte.
  const uint64_t perSample =
      FieldBytes(flags, {kSampleDuration, kSampleSize, kSampleFlags, kSampleCompositionOffset});
  if (perSample ? !box.Holds(cursor, run.count, perSample) : run.count > 0 && run.common.size == 0)
    return false;
  if (perSample && !ReadRunSamples(cursor, flags, run)) return false;
  return ResolveRunOffset(base, dataEnd, flags & kDataOffset, static_cast<int32_t>(dataOffset), run.offset) &&
         RunDataEnd(run, dataEnd);
}

// The first byte of a traf's data: its own base data offset, else the moof's
// first byte when the header says so or for the first traf, else the end of
// the previous traf's data (unknown when that traf could not be read).
std::optional<uint64_t> FragmentBase(const FragmentHeader& header, uint64_t moof,
                                     const std::optional<uint64_t>& previousTrafEnd) {
  if (header.flags & kBaseDataOffset) return header.baseDataOffset;
  if (header.flags & kDefaultBaseIsMoof) return moof;
  return previousTrafEnd;
}

// One "traf" payload. `dataEnd` comes in as the
// base a traf without one of its own starts from and goes out as the end of
// this traf's data (unknown when it cannot be read); `largestEnd` is the end
// of the data that lies furthest on.
template <typename ExtendsOf>
bool ReadTrackFragment(OpenContext& parser, const BoxSpan& payload, uint64_t moof, ExtendsOf extendsOf,
                       std::optional<uint64_t>& dataEnd, uint64_t& largestEnd, TrackFragment& fragment) {
  ByteCursor& cursor = parser.cursor;
  const std::optional<uint64_t> previousTrafEnd = dataEnd;
  dataEnd.reset();
  std::optional<FragmentHeader> header;
  std::optional<uint64_t> base;
  uint64_t runEnd = 0;
  BoxWalk walk(cursor, payload);
  BoxHeader child;
  while (walk.Next(child)) {
    if (child.type == FourCC("tfhd")) {
      if (header) return false;
      header.emplace();
      uint32_t trackId = 0;
      if (!ReadFragmentHeader(parser, walk.Child(), extendsOf, trackId, *header)) return false;
      fragment.trackId = trackId;
      base = FragmentBase(*header, moof, previousTrafEnd);
      if (!base) return false;
      runEnd = *base;
    } else if (child.type == FourCC("tfdt")) {
      if (!ReadDecodeTime(cursor, walk.Child(), fragment)) return false;
    } else if (child.type == FourCC("trun")) {
      if (!header) return false;
      // An empty duration stands for time without samples.
      if (header->flags & kDurationIsEmpty) continue;
      FragmentRun run;
      if (!ReadTrackRun(cursor, walk.Child(), *header, *base, runEnd, run)) return false;
      largestEnd = std::max(largestEnd, runEnd);
      if (run.count > 0) fragment.runs.push_back(std::move(run));
    }
  }
  if (!header) return false;
  dataEnd = runEnd;
  return true;
}

}  // namespace

TrackExtends FragmentScan::ExtendsOf(uint32_t trackId) {
  const std::vector<TrackExtends>& list = state_.trackExtends;
  extendsById_.CatchUp(list.size(), [&](size_t i) { return list[i].trackId; });
  const std::optional<size_t> found = extendsById_.Find(trackId);
  return found ? list[*found] : TrackExtends{};
}

HeldTrack* FragmentScan::HeldTrackOf(uint32_t trackId) {
  std::vector<HeldTrack>& list = state_.heldTracks;
  heldById_.CatchUp(list.size(), [&](size_t i) { return state_.movie.tracks[list[i].index].trackId; });
  const std::optional<size_t> found = heldById_.Find(trackId);
  return found ? &list[*found] : nullptr;
}

void FragmentScan::ReadMovieFragment(uint64_t moofStart, const BoxSpan& payload) {
  OpenContext& parser = state_;
  // Fragment offsets count from the same origin as the movie's chunk offsets.
  const uint64_t moof = moofStart - parser.movie.startOffset;
  std::optional<uint64_t> dataEnd = moof;
  BoxWalk walk(parser.cursor, payload);
  BoxHeader child;
  while (walk.NextOfType(FourCC("traf"), child)) {
    TrackFragment fragment;
    uint64_t largestEnd = 0;
    const auto extendsOf = [this](uint32_t trackId) { return ExtendsOf(trackId); };
    const bool read = ReadTrackFragment(parser, walk.Child(), moof, extendsOf, dataEnd, largestEnd, fragment);
    HeldTrack* held = fragment.trackId ? HeldTrackOf(*fragment.trackId) : nullptr;
    // Fragments of tracks the movie did not keep are of no concern.
    if (fragment.trackId && !held) continue;
    if (!read) {
      parser.ReportError(kInvalidFragment);
      continue;
    }
    if (largestEnd > UINT64_MAX - parser.movie.startOffset || !parser.SourceHolds(parser.movie.startOffset + largestEnd)) {
      parser.ReportError(kFragmentOutsideFile);
      continue;
    }
    if (!FoldTrackFragment(parser, *held, fragment)) parser.ReportError(kInvalidFragment);
  }
}

FragmentScan::~FragmentScan() {
  state_.heldTracks.clear();
  state_.trackExtends.clear();
}

HRESULT FragmentScan::Finish(HRESULT status) {
  if (state_.heldTracks.empty() || FAILED(status)) return status;
  const bool completed = CompleteHeldTracks(state_, 0);
  if (!completed) return E_FAIL;
  TakeChapterTracks(state_, 0);
  if (state_.movie.tracks.Empty() && state_.movie.redirects.Empty()) {
    state_.ReportError("no supported tracks found.");
    return E_FAIL;
  }
  return status;
}
