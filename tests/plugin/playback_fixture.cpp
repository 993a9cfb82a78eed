/*
 * Builds tracks and file bytes by hand, then drives ReadFrame and SeekTo over them. StartTracks
 * places cursors for the tracks added so far, so a track added later needs another call. Reads and
 * seeks go through a View made for that call, and frames come back as copies that outlive the
 * released originals.
 */
#include "tests/plugin/playback_fixture.h"

namespace mp4test {

Mp4Track UniformTrack(uint64_t timescale, uint32_t samples, uint32_t delta, uint32_t size, uint64_t offset) {
  Mp4Track track;
  track.handlerType = FourCC("vide");
  track.codecTag = FourCC("avc1");
  track.timescale = timescale;
  track.sampleCount = samples;
  track.sampleSizes = {size};
  track.chunks = {ChunkEntry{offset, samples, 1}};
  track.timeToSample = {TimeRun{samples, delta}};
  // Widened before multiplying: 5,000,010 samples of 1024 units make 5,120,010,240, more than 32
  // bits hold.
  track.sampleTimeTotal = uint64_t{samples} * delta;
  return track;
}

Bytes PatternBytes(size_t length) {
  Bytes bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  return bytes;
}

PlaybackTest::~PlaybackTest() {
  // A parked frame holds a reference of its own, which a test ending early would otherwise leak.
  if (pending) pending->Release();
}

void PlaybackTest::SetFile(Bytes bytes) {
  source = RecordingByteSource::Create(std::move(bytes));
  ASSERT_TRUE(cursor.AttachSource(source.Get()));
}

void PlaybackTest::AddTrack(Mp4Track track) { ASSERT_TRUE(movie.tracks.Append(std::move(track))); }

void PlaybackTest::StartTracks() { ASSERT_TRUE(StartCursors(movie.tracks, cursors)); }

DeliveredFrame Capture(IHostFrame* made) {
  const hostkit::HostFrame* recorded = hostkit::HostFrame::From(made);
  DeliveredFrame frame;
  frame.track = recorded->TrackIndex().value_or(UINT32_MAX);
  frame.start = recorded->Header().start;
  frame.stop = recorded->Header().stop;
  frame.flags = recorded->Header().flags;
  frame.sync = recorded->SyncPoint();
  // Copies the whole allocation, so a frame allocated larger than its stated payload fails the
  // check below.
  frame.payload = Bytes(recorded->Data(), recorded->Data() + recorded->AllocatedSize());
  EXPECT_EQ(recorded->Header().payloadSize, frame.payload.size());
  return frame;
}

HRESULT PlaybackTest::ReadOne(DeliveredFrame& frame) {
  hostkit::ComPtr<IHostFrame> made;
  Playback playback = View();
  const HRESULT hr = ReadFrame(playback, 0, made.Put());
  if (hr == S_OK) frame = Capture(made.Get());
  return hr;
}

bool PlaybackTest::AtEnd() {
  DeliveredFrame frame;
  // Uses up a frame when one is still left.
  return ReadOne(frame) == S_FALSE;
}

std::vector<DeliveredFrame> PlaybackTest::ReadAll() {
  return CollectFrames([this](IHostFrame** frame) {
    Playback playback = View();
    return ReadFrame(playback, 0, frame);
  });
}

void PlaybackTest::Seek(uint64_t time) {
  Playback playback = View();
  SeekTo(playback, time);
}

}  // namespace mp4test
