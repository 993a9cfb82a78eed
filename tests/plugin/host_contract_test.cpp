// Frames and seeks over many random well-formed tables (several time runs,
// composition offset runs, chunks, sync tables, edits), checked against a
// model that walks the samples one by one: which sample a seek lands on, and
// every frame's times, sync mark and bytes from there on; and for several
// tracks at once, the order in which their frames come out against a model
// that looks at every track for every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "plugin/frame_reader.h"
#include "plugin/media_time.h"
#include "plugin/seek.h"
#include "tests/plugin/playback_fixture.h"

namespace mp4test {
namespace {

// The track's tables unrolled: one entry per sample.
struct Unrolled {
  std::vector<int64_t> decodeTime;
  std::vector<int64_t> delta;
  std::vector<int64_t> compositionOffset;
  std::vector<uint64_t> position;
};

Unrolled Unroll(const Mp4Track& track) {
  Unrolled samples;
  int64_t decodeTime = 0;
  for (const TimeRun& run : track.timeToSample)
    for (uint32_t i = 0; i < run.count; ++i) {
      samples.decodeTime.push_back(decodeTime);
      samples.delta.push_back(static_cast<int32_t>(run.delta));
      decodeTime += static_cast<int32_t>(run.delta);
    }
  for (const TimeRun& run : track.compositionOffsets)
    samples.compositionOffset.insert(samples.compositionOffset.end(), run.count, static_cast<int32_t>(run.delta));
  if (track.compositionOffsets.empty()) samples.compositionOffset.assign(track.sampleCount, 0);
  uint32_t sample = 0;
  for (const ChunkEntry& chunk : track.chunks)
    for (uint64_t position = chunk.offset, i = 0; i < chunk.samples; ++i, ++sample) {
      samples.position.push_back(position);
      position += track.SampleSize(sample);
    }
  return samples;
}

// Splits `total` into runs of random lengths, each made by `make`.
template <typename Make>
void SplitIntoRuns(std::mt19937& rng, uint32_t total, Make make) {
  for (uint32_t left = total; left;) {
    const uint32_t count = 1 + rng() % left;
    make(count);
    left -= count;
  }
}

// A track whose tables all hold exactly its samples, none of them empty.
Mp4Track RandomTrack(std::mt19937& rng, uint64_t& fileLength) {
  Mp4Track track;
  track.handlerType = FourCC("vide");
  track.codecTag = FourCC("avc1");
  track.timescale = 1 + rng() % 50000;
  track.editOffset = static_cast<int64_t>(rng() % 2000) - 1000;
  track.sampleCount = 1 + rng() % 60;
  for (uint32_t i = 0; i < track.sampleCount; ++i) track.sampleSizes.push_back(1 + rng() % 9);
  SplitIntoRuns(rng, track.sampleCount, [&](uint32_t count) {
    // Mostly positive deltas, with some of 0 and some negative.
    const uint32_t kind = rng() % 10;
    const int32_t delta = kind == 0 ? 0 : kind == 1 ? -static_cast<int32_t>(rng() % 500) : 1 + rng() % 3000;
    track.timeToSample.push_back({count, static_cast<uint32_t>(delta)});
  });
  if (rng() % 2)
    SplitIntoRuns(rng, track.sampleCount, [&](uint32_t count) {
      track.compositionOffsets.push_back({count, static_cast<uint32_t>(static_cast<int32_t>(rng() % 6000) - 1000)});
    });
  uint64_t offset = 0;
  SplitIntoRuns(rng, track.sampleCount, [&](uint32_t count) {
    track.chunks.push_back({offset, count, 1});
    offset += 200 + rng() % 100;  // room for the chunk's samples and a gap
  });
  if (rng() % 2)
    for (uint32_t i = 0; i < track.sampleCount; ++i)
      if (i == 0 || rng() % 7 == 0) track.syncSamples.push_back(i);
  fileLength = offset + 400;
  return track;
}

// Where frame delivery starts: a sample and the sync entry expected next.
struct StartPoint {
  uint32_t sample = 0;
  uint32_t syncIndex = 0;
};

// The seek target, taken straight from its definition: the first sample
// whose composition time plus duration lies beyond the target (with
// composition offsets), else the first whose decode time is at or after it
// by the run arithmetic; then the sync sample at or before it.
std::optional<StartPoint> SeekTarget(const Mp4Track& track, const Unrolled& samples, uint64_t time) {
  const int64_t target =
      TruncateToInt64(static_cast<double>(track.timescale) * static_cast<double>(time) / 1e9) - track.editOffset;
  uint64_t n = 0;
  if (!track.compositionOffsets.empty()) {
    while (n < track.sampleCount &&
           target >= samples.decodeTime[n] + samples.delta[n] + samples.compositionOffset[n])
      ++n;
  } else {
    int64_t reached = 0;
    size_t run = 0;
    for (; run < track.timeToSample.size(); ++run) {
      const int64_t delta = static_cast<int32_t>(track.timeToSample[run].delta);
      const int64_t end = static_cast<int64_t>(track.timeToSample[run].count) * delta + reached;
      if (target < end) break;
      reached = end;
      n += track.timeToSample[run].count;
    }
    if (run == track.timeToSample.size()) return std::nullopt;
    const int64_t delta = static_cast<int32_t>(track.timeToSample[run].delta);
    n += target > reached ? static_cast<uint64_t>((target - reached + delta - 1) / delta) : 0;
  }
  if (n >= track.sampleCount) return std::nullopt;
  StartPoint start{static_cast<uint32_t>(n), 0};
  if (track.syncSamples.empty()) return start;
  size_t k = track.syncSamples.size();
  while (k > 0 && track.syncSamples[k - 1] > n) --k;
  if (k > 0) --k;
  return StartPoint{track.syncSamples[k], static_cast<uint32_t>(k)};
}

// Checks every frame from `start` to the end of the track.
void ExpectFramesFrom(const Mp4Track& track, const Unrolled& samples, const Bytes& file,
                      std::optional<StartPoint> start, const std::vector<DeliveredFrame>& frames) {
  if (!start) {
    EXPECT_TRUE(frames.empty());
    return;
  }
  ASSERT_EQ(frames.size(), track.sampleCount - start->sample);
  uint32_t syncIndex = start->syncIndex;
  for (uint32_t f = 0; f < frames.size(); ++f) {
    const uint32_t i = start->sample + f;
    SCOPED_TRACE(testing::Message() << "sample " << i);
    const int64_t time = MediaToNs(track.editOffset, samples.decodeTime[i] + samples.compositionOffset[i],
                                   track.timescale);
    const int64_t duration = UnitsToNs(samples.delta[i], track.timescale);
    EXPECT_EQ(frames[f].start, time < 0 ? 0 : time);
    EXPECT_EQ(frames[f].flags, FrameFlagStart | (duration ? FrameFlagStop : 0));
    if (duration) {
      EXPECT_EQ(frames[f].stop, frames[f].start + duration);
    }
    bool sync = track.syncSamples.empty();
    if (syncIndex < track.syncSamples.size() && track.syncSamples[syncIndex] == i) {
      sync = true;
      ++syncIndex;
    }
    EXPECT_EQ(frames[f].sync, sync);
    const auto at = file.begin() + static_cast<ptrdiff_t>(samples.position[i]);
    EXPECT_EQ(frames[f].payload, Bytes(at, at + track.SampleSize(i)));
  }
}

TEST(PlaybackModelTest, OpenAndSeeksDeliverWhatThePerSampleWalkGives) {
  std::mt19937 rng(20261222);
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    uint64_t fileLength = 0;
    const Mp4Track track = RandomTrack(rng, fileLength);
    const Unrolled samples = Unroll(track);
    const Bytes file = PatternBytes(fileLength);

    ByteCursor cursor;
    Movie movie;
    uint64_t readAheadEnd = 0;
    hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(file);
    hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
    ASSERT_TRUE(cursor.AttachSource(source.Get()));
    ASSERT_TRUE(movie.tracks.Append(Mp4Track(track)));
    CursorArray cursors;
    IHostFrame* pending = nullptr;
    ASSERT_TRUE(StartCursors(movie.tracks, cursors));
    Playback playback{movie, cursor, cursors, pending, readAheadEnd, source.Get(), allocator.Get()};
    auto readAll = [&] { return CollectFrames([&](IHostFrame** frame) { return ReadFrame(playback, 0, frame); }); };

    ExpectFramesFrom(track, samples, file, StartPoint{}, readAll());
    // Targets from before the start to beyond the end of the track.
    const int64_t span = samples.decodeTime.back() + 8000;
    for (int seek = 0; seek < 4; ++seek) {
      const uint64_t units = rng() % static_cast<uint64_t>(span > 0 ? span : 8000);
      const uint64_t time = static_cast<uint64_t>(static_cast<double>(units) * 1e9 / static_cast<double>(track.timescale));
      SCOPED_TRACE(testing::Message() << "seek to " << time);
      SeekTo(playback, time);
      ExpectFramesFrom(track, samples, file, SeekTarget(track, samples, time), readAll());
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// The presentation time a track's cursor holds for sample i, before the
// frame start is held at 0.
int64_t CursorTime(const Mp4Track& track, const Unrolled& samples, uint32_t i) {
  return MediaToNs(track.editOffset, samples.decodeTime[i] + samples.compositionOffset[i], track.timescale);
}

struct ModelFrame {
  uint32_t track;
  uint32_t sample;
};

// The frames of all tracks from their start points, as the pick rule has
// them: the track whose next sample has the earliest cursor time, the lower
// index on equal times, found by looking at every unfinished track.
std::vector<ModelFrame> MergedFrames(const std::vector<Mp4Track>& tracks, const std::vector<Unrolled>& samples,
                                     const std::vector<std::optional<StartPoint>>& starts) {
  std::vector<uint32_t> next(tracks.size());
  for (size_t t = 0; t < tracks.size(); ++t) next[t] = starts[t] ? starts[t]->sample : tracks[t].sampleCount;
  std::vector<ModelFrame> frames;
  for (;;) {
    std::optional<uint32_t> best;
    for (uint32_t t = 0; t < tracks.size(); ++t) {
      if (next[t] >= tracks[t].sampleCount) continue;
      if (!best || CursorTime(tracks[t], samples[t], next[t]) < CursorTime(tracks[*best], samples[*best], next[*best]))
        best = t;
    }
    if (!best) return frames;
    frames.push_back({*best, next[*best]++});
  }
}

void ExpectMergedFrames(const std::vector<Mp4Track>& tracks, const std::vector<Unrolled>& samples, const Bytes& file,
                        const std::vector<std::optional<StartPoint>>& starts,
                        const std::vector<DeliveredFrame>& frames) {
  const std::vector<ModelFrame> expected = MergedFrames(tracks, samples, starts);
  ASSERT_EQ(frames.size(), expected.size());
  for (size_t f = 0; f < frames.size(); ++f) {
    const ModelFrame& model = expected[f];
    SCOPED_TRACE(testing::Message() << "frame " << f << ": track " << model.track << " sample " << model.sample);
    ASSERT_EQ(frames[f].track, model.track);
    const int64_t time = CursorTime(tracks[model.track], samples[model.track], model.sample);
    EXPECT_EQ(frames[f].start, time < 0 ? 0 : time);
    const auto at = file.begin() + static_cast<ptrdiff_t>(samples[model.track].position[model.sample]);
    EXPECT_EQ(frames[f].payload, Bytes(at, at + tracks[model.track].SampleSize(model.sample)));
  }
}

// Up to 40 tracks, some of them copies of an earlier one (so that their
// times tie at every sample) or of one on another edit, through Open's start
// and random seeks.
TEST(PlaybackModelTest, SeveralTracksComeOutByEarliestTimeThenLowerIndex) {
  std::mt19937 rng(20261225);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<Mp4Track> tracks;
    uint64_t fileLength = 0;
    const uint32_t trackCount = 2 + rng() % 39;
    for (uint32_t t = 0; t < trackCount; ++t) {
      uint64_t length = 0;
      const uint32_t kind = rng() % 4;
      if (t > 0 && kind == 0) {
        tracks.push_back(tracks[rng() % t]);
      } else if (t > 0 && kind == 1) {
        tracks.push_back(tracks[rng() % t]);
        tracks.back().editOffset += static_cast<int64_t>(rng() % 200) - 100;
      } else {
        tracks.push_back(RandomTrack(rng, length));
      }
      fileLength = std::max(fileLength, length);
    }
    std::vector<Unrolled> samples;
    for (const Mp4Track& track : tracks) samples.push_back(Unroll(track));
    const Bytes file = PatternBytes(fileLength);

    ByteCursor cursor;
    Movie movie;
    uint64_t readAheadEnd = 0;
    hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(file);
    hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
    ASSERT_TRUE(cursor.AttachSource(source.Get()));
    for (const Mp4Track& track : tracks) ASSERT_TRUE(movie.tracks.Append(Mp4Track(track)));
    CursorArray cursors;
    IHostFrame* pending = nullptr;
    ASSERT_TRUE(StartCursors(movie.tracks, cursors));
    Playback playback{movie, cursor, cursors, pending, readAheadEnd, source.Get(), allocator.Get()};
    auto readAll = [&] { return CollectFrames([&](IHostFrame** frame) { return ReadFrame(playback, 0, frame); }); };

    ExpectMergedFrames(tracks, samples, file, std::vector<std::optional<StartPoint>>(trackCount, StartPoint{}),
                       readAll());
    for (int seek = 0; seek < 3; ++seek) {
      // Within the first track's span, or a little beyond.
      const int64_t span = samples[0].decodeTime.back() + 8000;
      const uint64_t units = rng() % static_cast<uint64_t>(span > 0 ? span : 8000);
      const uint64_t time =
          static_cast<uint64_t>(static_cast<double>(units) * 1e9 / static_cast<double>(tracks[0].timescale));
      SCOPED_TRACE(testing::Message() << "seek to " << time);
      SeekTo(playback, time);
      std::vector<std::optional<StartPoint>> starts;
      for (size_t t = 0; t < tracks.size(); ++t) starts.push_back(SeekTarget(tracks[t], samples[t], time));
      // A partly read run before the seek must not disturb the order after it.
      if (seek == 1) {
        hostkit::ComPtr<IHostFrame> one;
        if (ReadFrame(playback, 0, one.Put()) == S_OK) {
          SeekTo(playback, time);
        }
      }
      ExpectMergedFrames(tracks, samples, file, starts, readAll());
    }
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace mp4test
