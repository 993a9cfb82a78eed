/*
 * Builds a synthetic two-track MP4 in memory and opens parsers on it for the benchmarks. Sample
 * sizes and contents come from the sample index alone, so equal counts give equal input on every
 * run. Opening goes through creation, the optional extension switch and then Open, and a failure
 * at any step yields null with the parser released.
 */
#include "bench/bench_support.h"

#include "platform/oleauto.h"
#include "plugin/parser_factory.h"

namespace bench {

BenchMovie MakeBenchMovie(uint32_t samples) {
  BenchMovie made;
  made.videoSamples = samples / 5;
  made.audioSamples = samples - made.videoSamples;
  mp4test::TrackSpec video;
  video.timescale = 25;
  video.sampleEntries = {
      mp4test::VideoSampleEntry("avc1", 320, 240, mp4test::Box("avcC", Bytes{1, 0x64, 0, 0x1F, 0xFF, 0xE0, 0}))};
  video.samplesPerChunk = 10;
  // The list has to exist before the loop appends through it.
  video.syncSamples = std::vector<uint32_t>{};
  for (uint32_t i = 0; i < made.videoSamples; ++i) {
    // Sizes vary from 128 to 383 bytes; sample 1 gets 128 + 7919 % 256 = 367.
    video.samples.push_back(Bytes(128 + (i * 7919) % 256, static_cast<uint8_t>(i)));
    video.compositionOffsets.push_back({1, i % 3 == 1 ? 3u : 1u});
    // Sync sample numbers count from 1, so indexes 0 and 25 are stored as 1 and 26.
    if (i % 25 == 0) video.syncSamples->push_back(i + 1);
  }
  mp4test::TrackSpec audio;
  audio.handler = "soun";
  audio.timescale = 8000;
  audio.sampleDelta = 160;
  audio.sampleEntries = {mp4test::SoundSampleEntry("samr", 1, 16, 8000, mp4test::Box("damr", Bytes(9, 0)))};
  audio.samplesPerChunk = 50;
  for (uint32_t i = 0; i < made.audioSamples; ++i) audio.samples.push_back(Bytes(24 + (i * 104729) % 48, 0x5A));
  mp4test::MovieSpec movie;
  movie.tracks = {std::move(video), std::move(audio)};
  made.bytes = mp4test::BuildMovieFile(movie).bytes;
  // Walks movie.tracks because the local specs have been moved from.
  for (const mp4test::TrackSpec& track : movie.tracks)
    for (const Bytes& sample : track.samples) made.payloadBytes += sample.size();
  made.durationNs = uint64_t{made.audioSamples} * 20000000;
  return made;
}

namespace {

bool EnableExtensions(IMediaParser* parser) {
  IPropertyBag* settings = nullptr;
  if (FAILED(parser->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&settings)))) return false;
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_BOOL;
  on.boolVal = VARIANT_TRUE;
  const HRESULT hr = settings->Write(u"Extensions", &on);
  // Released whether or not the write succeeded.
  settings->Release();
  return SUCCEEDED(hr);
}

}  // namespace

IMediaParser* OpenParser(IByteSource* source, IFrameAllocator* allocator, bool extensions) {
  void* object = nullptr;
  if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, &object))) return nullptr;
  auto* parser = static_cast<IMediaParser*>(object);
  if (extensions && !EnableExtensions(parser)) {
    parser->Release();
    return nullptr;
  }
  // The caller owns the returned reference and must release it.
  if (SUCCEEDED(parser->Open(source, 0, nullptr, allocator))) return parser;
  parser->Release();
  return nullptr;
}

}  // namespace bench
