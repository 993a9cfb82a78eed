// The parser object shared between threads, as a host with a reading thread
// and a user interface thread uses it: one track enumerator drained by many
// threads at once, property reads of tracks, chapters and the file while
// another thread reads frames and seeks, and objects released on threads
// other than the one that made them. Meant to run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "platform/oleauto.h"
#include "plugin/class_id.h"
#include "plugin/class_object.h"
#include "plugin/module.h"
#include "tests/plugin/tiny_movies.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/recording_allocator.h"
#include "tests/support/recording_byte_source.h"
#include "tests/support/test_text.h"

namespace mp4test {
namespace {

constexpr uint32_t kVideoTracks = 24;
constexpr uint32_t kChapters = 20;
constexpr int kThreads = 8;

const char16_t* const kTrackKeys[] = {
    u"Type",     u"CodecID",          u"CodecPrivate",      u"FOURCC",          u"Name",
    u"Language", u"Video.PixelWidth", u"Video.PixelHeight", u"DefaultDuration", u"Audio.Channels"};
const char16_t* const kChapterKeys[] = {u"Start", u"Display.Count", u"Display.0.Name"};
const char16_t* const kFileKeys[] = {u"Duration", u"SegmentTop", u"FileTime"};

// Video tracks told apart by their width (16 + index), a timed-text track
// whose samples frame reading converts through the parser's byte cursor, and
// a chapter list.
Bytes SharedFile() {
  MovieSpec movie;
  for (uint32_t i = 0; i < kVideoTracks; ++i) {
    TrackSpec video;
    video.sampleEntries = {VideoSampleEntry("avc1", static_cast<uint16_t>(16 + i), 16, Box("avcC", Bytes{1, 2, 3}))};
    video.handlerName = "video " + std::to_string(i);
    for (int s = 0; s < 30; ++s) video.samples.push_back(Bytes(20 + s, static_cast<uint8_t>(i)));
    video.sampleDelta = 40;
    video.samplesPerChunk = 5;
    video.syncSamples = std::vector<uint32_t>{1, 11, 21};
    movie.tracks.push_back(video);
  }
  TrackSpec text;
  text.handler = "text";
  text.sampleEntries = {TimedTextEntry(Cat({U16(1), U16(1), PString("Serif")}))};
  for (int s = 0; s < 12; ++s)
    text.samples.push_back(TimedTextSample(
        "line " + std::to_string(s), Box("styl", {U16(1), U16(0), U16(4), U16(1), U8(1), U8(24), U32(0xFF0000FF)})));
  text.sampleDelta = 100;
  movie.tracks.push_back(text);
  Bytes chapters;
  for (uint32_t c = 0; c < kChapters; ++c) {
    const std::string title = "chapter " + std::to_string(c);
    Append(chapters, Cat({U64(uint64_t{c} * 1000000), PString(title)}));
  }
  movie.moreMovie = Box("udta", {FullBox("chpl", 1, 0, {U32(0), U8(kChapters), chapters})});
  return BuildMovieFile(movie).bytes;
}

template <typename T>
hostkit::ComPtr<T> Query(IUnknown* object, REFIID iid) {
  hostkit::ComPtr<T> found;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(found.Put())))) return {};
  return found;
}

// A property as text: "key=value" for numbers, strings and byte arrays alike.
std::string PropertyText(IPropertyBag* bag, const char16_t* key) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = bag->Read(key, &value, nullptr);
  std::string text = Utf8FromUtf16(key) + "=";
  if (hr != S_OK) {
    text += "failed " + std::to_string(hr);
  } else if (value.vt == VT_UI4) {
    text += std::to_string(value.ulVal);
  } else if (value.vt == VT_UI8) {
    text += std::to_string(value.ullVal);
  } else if (value.vt == VT_BSTR) {
    text += Utf8FromUtf16(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)));
  } else if (value.vt == (VT_ARRAY | VT_UI1)) {
    void* data = nullptr;
    SafeArrayAccessData(value.parray, &data);
    text += std::to_string(value.parray->rgsabound[0].cElements) + " bytes";
    for (ULONG i = 0; i < value.parray->rgsabound[0].cElements; ++i)
      text += " " + std::to_string(static_cast<uint8_t*>(data)[i]);
    SafeArrayUnaccessData(value.parray);
  } else {
    text += "type " + std::to_string(value.vt);
  }
  VariantClear(&value);
  return text;
}

template <size_t N>
void AppendProperties(IUnknown* item, const char16_t* const (&keys)[N], std::vector<std::string>& out) {
  hostkit::ComPtr<IPropertyBag> bag = Query<IPropertyBag>(item, IID_IPropertyBag);
  ASSERT_TRUE(bag);
  for (const char16_t* key : keys) out.push_back(PropertyText(bag.Get(), key));
}

// One more reference to `object`, as its IUnknown.
hostkit::ComPtr<IUnknown> Held(IUnknown* object) {
  object->AddRef();
  return hostkit::ComPtr<IUnknown>::Adopt(object);
}

// Every item of `items`, each with one reference for the caller.
std::vector<hostkit::ComPtr<IUnknown>> AllItems(IEnumUnknown* items) {
  std::vector<hostkit::ComPtr<IUnknown>> all;
  for (;;) {
    IUnknown* item = nullptr;
    if (items->Next(1, &item, nullptr) != S_OK) return all;
    all.push_back(hostkit::ComPtr<IUnknown>::Adopt(item));
  }
}

// What a host's user interface shows: the file's, every track's and every
// chapter's properties, through enumerators of its own.
std::vector<std::string> ReadEverything(IMediaParser* parser) {
  std::vector<std::string> out;
  hostkit::ComPtr<IPropertyBag> fileBag = Query<IPropertyBag>(parser, IID_IPropertyBag);
  for (const char16_t* key : kFileKeys) out.push_back(PropertyText(fileBag.Get(), key));
  hostkit::ComPtr<IEnumUnknown> tracks;
  if (parser->EnumTracks(tracks.Put()) != S_OK) return out;
  for (const hostkit::ComPtr<IUnknown>& track : AllItems(tracks.Get())) AppendProperties(track.Get(), kTrackKeys, out);
  hostkit::ComPtr<IEnumUnknown> editions;
  if (parser->EnumEditions(editions.Put()) != S_OK) return out;
  for (const hostkit::ComPtr<IUnknown>& edition : AllItems(editions.Get())) {
    hostkit::ComPtr<IEnumUnknown> chapters = Query<IEnumUnknown>(edition.Get(), IID_IEnumUnknown);
    for (const hostkit::ComPtr<IUnknown>& chapter : AllItems(chapters.Get())) AppendProperties(chapter.Get(), kChapterKeys, out);
  }
  return out;
}

uint32_t PixelWidth(IUnknown* track) {
  hostkit::ComPtr<IPropertyBag> bag = Query<IPropertyBag>(track, IID_IPropertyBag);
  VARIANT value;
  VariantInit(&value);
  const uint32_t width = bag && bag->Read(u"Video.PixelWidth", &value, nullptr) == S_OK ? value.ulVal : 0;
  VariantClear(&value);
  return width;
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source->EnablePropertyBag(0x01D9000000000000);
    ASSERT_EQ(GetClassObject(CLSID_Mp4Parser, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMediaParser, reinterpret_cast<void**>(parser.Put())), S_OK);
    ASSERT_EQ(parser->Open(source.Get(), 0, nullptr, allocator.Get()), S_OK);
  }

  const long modulesAtStart = ModuleLockCount();
  hostkit::ComPtr<RecordingByteSource> source = RecordingByteSource::Create(SharedFile());
  hostkit::ComPtr<RecordingAllocator> allocator = RecordingAllocator::Create();
  hostkit::ComPtr<IClassFactory> factory;
  hostkit::ComPtr<IMediaParser> parser;
};

// Threads started together, so that their calls overlap as much as they can.
template <typename Work>
void RunTogether(int count, Work work) {
  std::atomic<int> waiting{count};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t)
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      work(t);
    });
  for (std::thread& thread : threads) thread.join();
}

TEST_F(ThreadsTest, ThreadsSharingATrackEnumeratorNeverGetTheSamePosition) {
  for (int round = 0; round < 20; ++round) {
    hostkit::ComPtr<IEnumUnknown> tracks;
    ASSERT_EQ(parser->EnumTracks(tracks.Put()), S_OK);
    std::vector<uint32_t> widths[kThreads];
    RunTogether(kThreads, [&](int t) {
      // The last thread clones as the others drain; the clones take no items from them.
      if (t == kThreads - 1) {
        for (int i = 0; i < 50; ++i) {
          hostkit::ComPtr<IEnumUnknown> clone;
          tracks->Clone(clone.Put());
        }
        return;
      }
      const ULONG batch = 1 + t % 3;
      for (;;) {
        IUnknown* items[3] = {};
        ULONG fetched = 0;
        tracks->Next(batch, items, &fetched);
        if (fetched == 0) return;
        for (ULONG i = 0; i < fetched; ++i) {
          hostkit::ComPtr<IUnknown> item = hostkit::ComPtr<IUnknown>::Adopt(items[i]);
          widths[t].push_back(PixelWidth(item.Get()));
        }
      }
    });
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& seen : widths) all.insert(all.end(), seen.begin(), seen.end());
    std::sort(all.begin(), all.end());
    // The video tracks, widths 16 and up, once each; the text track has no width.
    ASSERT_EQ(all.size(), kVideoTracks + 1) << "round " << round;
    EXPECT_EQ(all[0], 0u);
    for (uint32_t i = 0; i < kVideoTracks; ++i) ASSERT_EQ(all[i + 1], 16 + i) << "round " << round;
  }
}

TEST_F(ThreadsTest, PropertiesReadWhileAnotherThreadPlaysAndSeeks) {
  const std::vector<std::string> expected = ReadEverything(parser.Get());
  ASSERT_EQ(expected.size(),
            std::size(kFileKeys) + (kVideoTracks + 1) * std::size(kTrackKeys) + kChapters * std::size(kChapterKeys));
  constexpr int kReaders = kThreads - 1;
  std::atomic<bool> playing{true};
  std::atomic<uint32_t> frames{0};
  std::atomic<int> rounds{0};
  std::atomic<int> mismatches{0};
  RunTogether(kThreads, [&](int t) {
    if (t == 0) {
      // The reading thread: every frame, a seek now and then, and again,
      // until each reader has read everything a few times.
      uint64_t seekTo = 0;
      for (int i = 0; i < 4000 || (rounds.load() < 3 * kReaders && i < 4000000); ++i) {
        hostkit::ComPtr<IHostFrame> frame;
        const HRESULT hr = parser->ReadFrame(0, frame.Put());
        if (hr == S_OK) frames.fetch_add(1);
        if (hr != S_OK || i % 97 == 0) {
          seekTo = (seekTo + 370000000) % 1300000000;
          parser->SeekTo(seekTo);
        }
      }
      playing.store(false);
      return;
    }
    do {
      if (ReadEverything(parser.Get()) != expected) mismatches.fetch_add(1);
      rounds.fetch_add(1);
    } while (playing.load());
  });
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GE(rounds.load(), 3 * kReaders);
  EXPECT_GT(frames.load(), 1000u);
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

TEST_F(ThreadsTest, ObjectsReleasedOnOtherThreadsThanTheirMaker) {
  for (int round = 0; round < 10; ++round) {
    // One thread makes a parser with everything a host holds of it ...
    std::vector<hostkit::ComPtr<IUnknown>> made;
    std::thread maker([&] {
      hostkit::ComPtr<IMediaParser> second;
      ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMediaParser, reinterpret_cast<void**>(second.Put())), S_OK);
      ASSERT_EQ(second->Open(source.Get(), 0, nullptr, allocator.Get()), S_OK);
      hostkit::ComPtr<IEnumUnknown> tracks;
      hostkit::ComPtr<IEnumUnknown> editions;
      ASSERT_EQ(second->EnumTracks(tracks.Put()), S_OK);
      ASSERT_EQ(second->EnumEditions(editions.Put()), S_OK);
      for (const hostkit::ComPtr<IUnknown>& track : AllItems(tracks.Get())) made.push_back(track);
      for (const hostkit::ComPtr<IUnknown>& edition : AllItems(editions.Get())) {
        hostkit::ComPtr<IEnumUnknown> chapters = Query<IEnumUnknown>(edition.Get(), IID_IEnumUnknown);
        for (const hostkit::ComPtr<IUnknown>& chapter : AllItems(chapters.Get())) made.push_back(chapter);
        made.push_back(Held(chapters.Get()));
      }
      hostkit::ComPtr<IHostFrame> frame;
      ASSERT_EQ(second->ReadFrame(0, frame.Put()), S_OK);
      made.push_back(Held(frame.Get()));
      made.push_back(Held(tracks.Get()));
      made.push_back(Held(editions.Get()));
      made.push_back(Held(second.Get()));
    });
    maker.join();
    ASSERT_FALSE(made.empty());
    // ... and others let go of it all at once, the parser among them.
    std::rotate(made.begin(), made.end() - 1, made.end());
    RunTogether(kThreads, [&](int t) {
      for (size_t i = static_cast<size_t>(t); i < made.size(); i += kThreads) made[i].Reset();
    });
  }
  parser.Reset();
  factory.Reset();
  EXPECT_EQ(ModuleLockCount(), modulesAtStart);
  EXPECT_EQ(source->RefCount(), 1u);
  EXPECT_EQ(allocator->RefCount(), 1u);
  EXPECT_EQ(allocator->LiveFrames(), 0);
}

}  // namespace
}  // namespace mp4test
