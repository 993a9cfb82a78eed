#include "plugin/frame_reader.h"

#include <cstring>

#include "codec/pcm_rewrite.h"
#include "plugin/media_time.h"
#include "subtitle/quicktime_text.h"
#include "subtitle/timed_text_convert.h"

namespace {

constexpr uint32_t kRawAudio = FourCC("raw ");
constexpr uint32_t kTimedText = FourCC("tx3g");
constexpr uint32_t kQuickTimeText = FourCC("text");
constexpr uint64_t kHintBlock = 8192;
// Gaps up to this size between two reads are announced block by block.
constexpr uint64_t kHintReach = 524288;

FrameHeader MakeHeader(int64_t start, int64_t stop, bool hasStop, uint32_t payloadSize) {
  FrameHeader header{};
  header.headerLength = sizeof(FrameHeader);
  header.flags = FrameFlagStart | (hasStop ? FrameFlagStop : 0);
  header.payloadSize = payloadSize;
  header.start = start;
  header.stop = stop;
  return header;
}

// A frame of header.payloadSize bytes from the host, described and numbered.
HRESULT AllocateFrame(IFrameAllocator* allocator, uintptr_t context, const FrameHeader& header, uint32_t trackIndex,
                      IHostFrame** frame, uint8_t** data) {
  IHostFrame* made = nullptr;
  HRESULT hr = allocator->Allocate(context, header.payloadSize, &made);
  if (FAILED(hr)) {
    if (made) made->Release();
    return hr;
  }
  if (!made) return E_FAIL;
  made->SetHeader(sizeof(FrameHeader), &header);
  made->SetTrackIndex(trackIndex);
  void* storage = nullptr;
  hr = made->GetData(&storage);
  // Nothing may be written to a frame that offers no storage.
  if (SUCCEEDED(hr) && !storage && header.payloadSize) hr = E_FAIL;
  if (FAILED(hr)) {
    made->Release();
    return hr;
  }
  *frame = made;
  *data = static_cast<uint8_t*>(storage);
  return S_OK;
}

// Tells the source about every whole block that the coming read skips over,
// when the gap since the last read is short enough to be worth it.
void SendSkipHints(IByteSource* source, uint64_t readAheadEnd, uint64_t position) {
  if (position <= readAheadEnd || position - readAheadEnd > kHintReach) return;
  const uint64_t misalignment = readAheadEnd % kHintBlock;
  uint64_t block = readAheadEnd + (misalignment ? kHintBlock - misalignment : 0);
  for (; block < position && position - block > kHintBlock; block += kHintBlock) {
    uint32_t length = 0;
    source->ReadAt(block, nullptr, &length);
  }
}

// Reads one sample into `data`; only a complete read succeeds.
HRESULT ReadSampleBytes(Playback& playback, uint64_t position, uint8_t* data, uint32_t size) {
  SendSkipHints(playback.source, playback.readAheadEnd, position);
  uint32_t length = size;
  if (size) {
    const HRESULT hr = playback.source->ReadAt(position, data, &length);
    if (FAILED(hr)) return hr;
    if (length != size) return E_FAIL;
  }
  playback.readAheadEnd = position + length;
  return S_OK;
}

void MarkSyncPoint(const Mp4Track& track, TrackCursor& cursor, IHostFrame* frame) {
  const std::vector<uint32_t>& sync = track.syncSamples;
  if (cursor.syncIndex < sync.size() && cursor.sampleIndex == sync[cursor.syncIndex]) {
    frame->SetSyncPoint(1);
    ++cursor.syncIndex;
  } else if (sync.empty()) {
    frame->SetSyncPoint(1);
  }
}

// 16-bit "raw " audio is stored big-endian and offset by 32768; hosts expect
// signed little-endian samples. An odd last byte stays as it is.
void RewriteRawAudio(const Mp4Track& track, uint8_t* data, uint32_t size) {
  if (track.codecTag != kRawAudio || track.bitsPerSample != 16) return;
  for (uint32_t i = 0; i + 1 < size; i += 2) {
    const uint16_t value = static_cast<uint16_t>(((data[i] << 8) | data[i + 1]) - 32768);
    data[i] = static_cast<uint8_t>(value & 0xFF);
    data[i + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// The parameter sets that go before the sample when it comes from another
// sample description than the decoder holds; empty for the same one and for
// tracks of one description. A chunk naming no description stands for the first.
const SharedBytesRef* EntrySwitch(const Mp4Track& track, const TrackCursor& cursor, uint32_t descriptionIndex) {
  const std::vector<SharedBytesRef>& sets = track.entryParameterSets;
  if (sets.empty()) return nullptr;
  const uint32_t entry = descriptionIndex == 0 || descriptionIndex > sets.size() ? 1 : descriptionIndex;
  return entry == cursor.decoderEntry ? nullptr : &sets[entry - 1];
}

int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// One event line as a frame of its own.
HRESULT MakeEventFrame(Playback& playback, uintptr_t context, uint32_t trackIndex, FrameHeader header,
                       const SharedBytesRef& text, IHostFrame** frame) {
  header.payloadSize = text.Length();
  uint8_t* data = nullptr;
  const HRESULT hr = AllocateFrame(playback.allocator, context, header, trackIndex, frame, &data);
  if (FAILED(hr)) return hr;
  if (text.Length()) std::memcpy(data, text.Data(), text.Length());
  return S_OK;
}

// What a timed-text sample needs besides its track: where it lies, when it
// starts and which description its chunk names.
struct TextSample {
  uint32_t trackIndex;
  uint32_t descriptionIndex;  // 1-based, as the chunk stores it
  int64_t start;
  uint64_t position;
  uint32_t size;
};

// Converts a timed-text sample whose cursor has already moved on, and hands
// out its event (parking the background event for the next call). S_FALSE
// when the sample yields no event.
HRESULT DeliverTimedText(Playback& playback, uintptr_t context, const TextSample& sample, IHostFrame** frame) {
  const Mp4Track& track = playback.movie.tracks[sample.trackIndex];
  const TrackCursor& cursor = playback.cursors[sample.trackIndex];
  if (track.textDescriptions.empty()) return S_FALSE;
  // An event lasts until the next sample starts, the last one to the end of the file.
  const int64_t stop = cursor.sampleIndex < track.sampleCount ? cursor.time : ClampToInt64(playback.movie.duration);
  const uint32_t described = sample.descriptionIndex;
  const TimedTextDescription& description = described == 0 || described > track.textDescriptions.size()
                                                ? track.textDescriptions[0]
                                                : track.textDescriptions[described - 1];
  SharedBytesRef mainEvent;
  SharedBytesRef backgroundEvent;
  const EventPlacement placement{ClampToInt32(SaturatingSub(stop, sample.start) / 1000000), track.PlayResX(),
                                 track.PlayResY(), track.translationX >> 16, track.translationY >> 16};
  if (!ConvertTimedTextSample(playback.cursor, description, placement, sample.position, sample.size, mainEvent,
                              backgroundEvent))
    return S_FALSE;
  const FrameHeader header = MakeHeader(sample.start, stop, true, 0);
  if (!backgroundEvent.Empty()) {
    IHostFrame* background = nullptr;
    const HRESULT hr = MakeEventFrame(playback, context, sample.trackIndex, header, backgroundEvent, &background);
    if (FAILED(hr)) return hr;
    if (playback.pending) playback.pending->Release();
    playback.pending = background;
  }
  return MakeEventFrame(playback, context, sample.trackIndex, header, mainEvent, frame);
}

// A QuickTime text sample goes out as its text alone, in UTF-8, in a frame of
// that size; the sample's frame is given up. S_FALSE for a sample without text.
HRESULT DeliverQuickTimeText(Playback& playback, uintptr_t context, uint32_t trackIndex, const FrameHeader& header,
                             IHostFrame* sampleFrame, const uint8_t* data, IHostFrame** frame) {
  const SharedBytesRef text = QuickTimeSampleText(data, header.payloadSize);
  sampleFrame->Release();
  if (text.Empty()) return S_FALSE;
  const HRESULT hr = MakeEventFrame(playback, context, trackIndex, header, text, frame);
  if (SUCCEEDED(hr)) (*frame)->SetSyncPoint(1);
  return hr;
}

}  // namespace

HRESULT ReadFrame(Playback& playback, uintptr_t context, IHostFrame** frame) {
  if (playback.pending) {
    *frame = playback.pending;
    playback.pending = nullptr;
    return S_OK;
  }
  for (;;) {
    const int64_t picked = playback.cursors.Next();
    if (picked < 0) return S_FALSE;
    const uint32_t trackIndex = static_cast<uint32_t>(picked);
    const Mp4Track& track = playback.movie.tracks[trackIndex];
    TrackCursor& cursor = playback.cursors[trackIndex];
    const int64_t start = cursor.time < 0 ? 0 : cursor.time;
    const uint32_t descriptionIndex = cursor.chunk.Chunk(track.chunks).descriptionIndex;
    const uint32_t sampleSize = track.SampleSize(cursor.sampleIndex);
    const SharedBytesRef* switched = EntrySwitch(track, cursor, descriptionIndex);
    const uint32_t prefix = switched && switched->Length() <= UINT32_MAX - sampleSize ? switched->Length() : 0;
    const FrameHeader header =
        MakeHeader(start, SaturatingAdd(start, cursor.duration), cursor.duration != 0, prefix + sampleSize);
    IHostFrame* sampleFrame = nullptr;
    uint8_t* data = nullptr;
    HRESULT hr = AllocateFrame(playback.allocator, context, header, trackIndex, &sampleFrame, &data);
    if (FAILED(hr)) return hr;
    const uint64_t position = playback.movie.startOffset + cursor.position;
    hr = ReadSampleBytes(playback, position, data + prefix, sampleSize);
    if (FAILED(hr)) {
      sampleFrame->Release();
      return hr;
    }
    if (prefix) std::memcpy(data, switched->Data(), prefix);
    if (switched) cursor.decoderEntry = static_cast<uint32_t>(switched - track.entryParameterSets.data()) + 1;
    MarkSyncPoint(track, cursor, sampleFrame);
    AdvanceCursor(track, cursor);
    playback.cursors.NextMoved(playback.movie.tracks);
    if (track.codecTag == kQuickTimeText) {
      hr = DeliverQuickTimeText(playback, context, trackIndex, header, sampleFrame, data, frame);
      if (hr != S_FALSE) return hr;
      continue;
    }
    if (track.codecTag != kTimedText) {
      RewriteRawAudio(track, data + prefix, sampleSize);
      RewritePcmSamples(track.pcmRewrite, data + prefix, sampleSize);
      *frame = sampleFrame;
      return S_OK;
    }
    // Timed text goes out as event lines, which the converter reads afresh.
    sampleFrame->Release();
    const TextSample sample{trackIndex, descriptionIndex, start, position, sampleSize};
    hr = DeliverTimedText(playback, context, sample, frame);
    if (hr != S_FALSE) return hr;
  }
}
