// Frame reading and seeking over tracks filled in directly: a movie with its
// track cursors, a byte cursor and a byte source holding the file bytes, and a
// recording allocator.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "plugin/frame_reader.h"
#include "plugin/seek.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/recording_byte_source.h"

namespace mp4test {

// What a frame carried, copied out before the frame is released.
struct DeliveredFrame {
  uint32_t track = 0;
  int64_t start = 0;
  int64_t stop = 0;
  uint32_t flags = 0;
  bool sync = false;
  Bytes payload;
};

// Copies out what a frame from the recording allocator carries.
DeliveredFrame Capture(IHostFrame* frame);

// Every frame that `read` (a call taking an IHostFrame** and returning the
// ReadFrame result) gives until it stops succeeding, at most `limit`. The
// result that ended the run goes to *end; without `end` it must be S_FALSE.
template <typename Read>
std::vector<DeliveredFrame> CollectFrames(Read read, HRESULT* end = nullptr, size_t limit = 10000000) {
  std::vector<DeliveredFrame> frames;
  HRESULT hr = S_OK;
  while (frames.size() < limit) {
    hostkit::ComPtr<IHostFrame> made;
    hr = read(made.Put());
    if (hr != S_OK) break;
    frames.push_back(Capture(made.Get()));
  }
  if (end)
    *end = hr;
  else
    EXPECT_EQ(hr, S_FALSE);
  return frames;
}

// A track of `samples` samples of `size` bytes and `delta` media units each,
// all in one chunk at `offset`.
Mp4Track UniformTrack(uint64_t timescale, uint32_t samples, uint32_t delta, uint32_t size, uint64_t offset);

// `length` bytes whose value at i is a hash of i, so that any misplaced read shows.
Bytes PatternBytes(size_t length);

class PlaybackTest : public ::testing::Test {
 protected:
  ~PlaybackTest() override;

  // The file the tracks point into; attaches the parser's byte cursor to it.
  void SetFile(Bytes bytes);
  void AddTrack(Mp4Track track);
  // Places every cursor on its track's first sample, as Open does.
  void StartTracks();

  Playback View() { return {movie, cursor, cursors, pending, readAheadEnd, source.Get(), allocator.Get()}; }
  HRESULT ReadOne(DeliveredFrame& frame);
  // True when ReadFrame reports that every track is finished.
  bool AtEnd();
  // Every frame until S_FALSE, which must end them.
  std::vector<DeliveredFrame> ReadAll();
  void Seek(uint64_t time);

  ByteCursor cursor;
  Movie movie;
  uint64_t readAheadEnd = 0;
  CursorArray cursors;
  IHostFrame* pending = nullptr;
  hostkit::ComPtr<RecordingByteSource> source;
  hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
};

}  // namespace mp4test
