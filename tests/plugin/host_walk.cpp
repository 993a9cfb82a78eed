/*
 * Plays the host's side of the parser interfaces and tallies what happens in one WalkReport.
 * WalkFile builds a Walk, whose Run creates the parser, hands it a byte source, an error sink and
 * a frame allocator, then reads properties, tracks and chapters, plays frames and seeks. The sink
 * writes into the same report as the walk, and the source refers to the caller's bytes, so both
 * must outlive the parser's use of them. Broken promises are counted and the walk goes on, except
 * when no parser can be created.
 */
#include "tests/plugin/host_walk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"
#include "platform/oleauto.h"
#include "platform/wide_text.h"
#include "plugin/parser_factory.h"
#include "tests/support/test_text.h"
#include "tests/support/parser_settings.h"

namespace mp4test {
namespace {

constexpr const WCHAR* kFileKeys[] = {WIDE("SegmentTop"), WIDE("FileTime")};
constexpr const WCHAR* kTrackKeys[] = {WIDE("Type"),
                                          WIDE("CodecID"),
                                          WIDE("CodecPrivate"),
                                          WIDE("CodecPrivateAlt"),
                                          WIDE("FOURCC"),
                                          WIDE("Name"),
                                          WIDE("Language"),
                                          WIDE("Audio.Channels"),
                                          WIDE("Audio.SamplingFreq"),
                                          WIDE("Audio.BitDepth"),
                                          WIDE("Video.PixelWidth"),
                                          WIDE("Video.PixelHeight"),
                                          WIDE("Video.DisplayWidth"),
                                          WIDE("Video.DisplayHeight"),
                                          WIDE("DefaultDuration")};
constexpr const WCHAR* kChapterKeys[] = {WIDE("Start"), WIDE("Display.Count"), WIDE("Display.0.Name")};

// The IUnknown part of the host objects below, each with one interface.
template <typename Interface, const IID* kInterfaceId>
class HostObject : public Interface, public hostkit::RefCounted {
 public:
  // The cast picks the Interface base of an object that also has a RefCounted base, so the host
  // gets a pointer of the type it asked for. An unknown id passes null on to AnswerInterface.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    const bool known = iid == IID_IUnknown || iid == *kInterfaceId;
    return hostkit::AnswerInterface(known ? static_cast<Interface*>(this) : nullptr, object);
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
};

// Reads straight from the caller's bytes and records nothing.
class SpanByteSource final : public HostObject<IByteSource, &IID_IByteSource> {
 public:
  static hostkit::ComPtr<SpanByteSource> Create(const Bytes& bytes) {
    return hostkit::ComPtr<SpanByteSource>::Adopt(new SpanByteSource(bytes));
  }
  // *length is the wanted size going in and the size read coming out. At position 90 of 100 bytes
  // a request for 32 copies 10 and still returns S_OK; at or past the end it gives 0 bytes, also
  // with S_OK.
  HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) override {
    if (!length) return E_POINTER;
    if (!buffer) {
      *length = 0;
      return S_OK;
    }
    // The comparison comes first because the subtraction is unsigned and would wrap for a position
    // past the end.
    const uint64_t left = position < bytes_.size() ? bytes_.size() - position : 0;
    if (*length > left) *length = static_cast<uint32_t>(left);
    if (*length) std::memcpy(buffer, bytes_.data() + position, *length);
    return S_OK;
  }

 private:
  explicit SpanByteSource(const Bytes& bytes) : bytes_(bytes) {}
  const Bytes& bytes_;
};

// A frame of plain storage that keeps its header for the checks.
class PlainFrame final : public HostObject<HostFrameBase, &IID_IHostFrame> {
 public:
  // An empty frame still gets one byte of storage, so that GetData has a real address to hand out;
  // Size() keeps reporting 0.
  explicit PlainFrame(uint32_t size) : size_(size), storage_(size ? size : 1) {}
  uint32_t Size() const { return size_; }
  const FrameHeader& Header() const { return header_; }

  HRESULT GetData(void** data) override {
    if (!data) return E_POINTER;
    *data = storage_.data();
    return S_OK;
  }
  HRESULT SetSyncPoint(int32_t) override { return S_OK; }
  HRESULT SetHeader(uint32_t, const FrameHeader* header) override {
    if (!header) return E_POINTER;
    // Copied, so the check in Play does not depend on how long the caller's header lives.
    header_ = *header;
    return S_OK;
  }
  HRESULT SetTrackIndex(uint32_t) override { return S_OK; }

 private:
  const uint32_t size_;
  std::vector<uint8_t> storage_;
  FrameHeader header_{};
};

// Provides frames of up to `budget` bytes. The budget bounds each request by itself, not their
// sum: with 16 MiB, a request of exactly that size succeeds and one byte more gets E_OUTOFMEMORY
// and a null frame.
class BudgetAllocator final : public HostObject<IFrameAllocator, &IID_IFrameAllocator> {
 public:
  static hostkit::ComPtr<BudgetAllocator> Create(uint32_t budget) {
    return hostkit::ComPtr<BudgetAllocator>::Adopt(new BudgetAllocator(budget));
  }
  HRESULT Allocate(uintptr_t, uint32_t size, IHostFrame** frame) override {
    if (!frame) return E_POINTER;
    *frame = nullptr;
    if (size > budget_) return E_OUTOFMEMORY;
    *frame = new PlainFrame(size);
    return S_OK;
  }

 private:
  explicit BudgetAllocator(uint32_t budget) : budget_(budget) {}
  const uint32_t budget_;
};

// Counts the messages and keeps the first one.
class FirstMessageSink final : public HostObject<IErrorSink, &IID_IErrorSink> {
 public:
  static hostkit::ComPtr<FirstMessageSink> Create(WalkReport& report) {
    return hostkit::ComPtr<FirstMessageSink>::Adopt(new FirstMessageSink(report));
  }
  HRESULT Report(BSTR message) override {
    if (report_.messages++ == 0 && message) {
      const std::string text = Utf8FromUtf16(BstrText(message));
      // Copies at most 95 bytes into the zero-filled 96, so the last byte stays 0 and a longer
      // message is cut but still terminated.
      std::strncpy(report_.firstMessage, text.c_str(), sizeof(report_.firstMessage) - 1);
    }
    return S_OK;
  }

 private:
  explicit FirstMessageSink(WalkReport& report) : report_(report) {}
  WalkReport& report_;
};

// Gives an empty pointer when the object lacks the interface, so callers test the result instead
// of an HRESULT. `object` must not be null.
template <typename T>
hostkit::ComPtr<T> QueryFor(IUnknown* object, REFIID iid) {
  hostkit::ComPtr<T> found;
  if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(found.Put())))) return {};
  return found;
}

// One walk over one file. The counters in report_ add up and are not reset, so each Walk is meant
// for a single Run.
class Walk {
 public:
  Walk(const Bytes& file, const WalkOptions& options) : file_(file), options_(options) {}

  WalkReport Run() {
    void* object = nullptr;
    if (FAILED(CreateMp4Parser(nullptr, IID_IMediaParser, &object))) {
      ++report_.brokenPromises;
      return report_;
    }
    hostkit::ComPtr<IMediaParser> parser = hostkit::ComPtr<IMediaParser>::Adopt(static_cast<IMediaParser*>(object));
    hostkit::ComPtr<IPropertyBag> bag = QueryFor<IPropertyBag>(parser.Get(), IID_IPropertyBag);
    hostkit::ComPtr<SpanByteSource> source = SpanByteSource::Create(file_);
    hostkit::ComPtr<FirstMessageSink> sink = FirstMessageSink::Create(report_);
    hostkit::ComPtr<BudgetAllocator> allocator = BudgetAllocator::Create(options_.frameBudget);

    if (options_.avoidSeeks) WriteAvoidSeeks(bag.Get());
    // The result is recorded but not acted on: after a failed Open every later call is still made,
    // as the parser has to answer those too.
    report_.open = parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
    // Stays 0 when the file gives no duration; the seeks below then go to 0 and UINT64_MAX.
    uint64_t duration = 0;
    ReadKey(bag.Get(), WIDE("Duration"), &duration);
    for (const WCHAR* key : kFileKeys) ReadKey(bag.Get(), key);
    ReadRedirects(bag.Get());
    report_.tracks = ReadTracks(parser.Get());
    report_.chapters = ReadChapters(parser.Get());
    if (ChapterArrayCount(parser.Get()) != report_.chapters) ++report_.brokenPromises;

    report_.frames = Play(parser.Get(), options_.frameLimit, &report_.frameEnd);
    // The order mixes forward and backward jumps. With a duration of 9000 the targets are 4500, 0,
    // 9000, UINT64_MAX and 3000, so the last seek has to bring playback back from far beyond the
    // end.
    for (uint64_t time : {duration / 2, uint64_t{0}, duration, UINT64_MAX, duration / 3}) {
      parser->SeekTo(time);
      report_.framesAfterSeeks += Play(parser.Get(), options_.framesAfterSeek, nullptr);
    }
    return report_;
  }

 private:
  void WriteAvoidSeeks(IPropertyBag* bag) {
    if (!bag || WriteBoolSetting(bag, WIDE("AvoidSeeks"), true) != S_OK) ++report_.brokenPromises;
  }

  // Reads a value as a host does, then clears it; *number gets an unsigned value.
  HRESULT ReadKey(IPropertyBag* bag, const WCHAR* key, uint64_t* number = nullptr) {
    VARIANT value;
    VariantInit(&value);
    const HRESULT hr = bag->Read(key, &value, nullptr);
    // A host need not clear the value after a failed read, so anything left in it would leak.
    if (FAILED(hr) && value.vt != VT_EMPTY) ++report_.brokenPromises;
    if (number && hr == S_OK && value.vt == VT_UI8) *number = value.ullVal;
    VariantClear(&value);
    return hr;
  }

  void ReadRedirects(IPropertyBag* bag) {
    // Redirects are numbered from 0 with no count to ask for, so the first index where both reads
    // fail ends the list. An entry with just one of its two values does not end it.
    for (uint32_t i = 0;; ++i) {
      const std::u16string prefix = u"Redirect." + Utf16FromUtf8(std::to_string(i));
      const HRESULT type = ReadKey(bag, AsWide((prefix + u".Type").c_str()));
      const HRESULT ref = ReadKey(bag, AsWide((prefix + u".Ref").c_str()));
      if (FAILED(type) && FAILED(ref)) return;
    }
  }

  template <size_t N>
  void ReadKeys(IUnknown* item, const WCHAR* const (&keys)[N]) {
    hostkit::ComPtr<IPropertyBag> bag = QueryFor<IPropertyBag>(item, IID_IPropertyBag);
    if (!bag) {
      ++report_.brokenPromises;
      return;
    }
    for (const WCHAR* key : keys) ReadKey(bag.Get(), key);
  }

  // Hands each item to `visit`, one Next at a time, as hosts ask.
  template <typename Visit>
  uint32_t ForEachItem(IEnumUnknown* items, Visit visit) {
    uint32_t count = 0;
    for (;;) {
      IUnknown* item = nullptr;
      // Any result but S_OK ends the list, which includes the S_FALSE an enumerator gives when it
      // runs out.
      if (items->Next(1, &item, nullptr) != S_OK) return count;
      // Next hands over a reference; adopting it releases the item once `visit` is done. A visitor
      // that wants the item longer must take its own reference.
      hostkit::ComPtr<IUnknown> held = hostkit::ComPtr<IUnknown>::Adopt(item);
      if (!item) {
        ++report_.brokenPromises;
        continue;
      }
      ++count;
      visit(item);
    }
  }

  uint32_t ReadTracks(IMediaParser* parser) {
    hostkit::ComPtr<IEnumUnknown> tracks;
    if (parser->EnumTracks(tracks.Put()) != S_OK) return 0;
    return ForEachItem(tracks.Get(), [&](IUnknown* track) { ReadKeys(track, kTrackKeys); });
  }

  uint32_t ReadChapters(IMediaParser* parser) {
    hostkit::ComPtr<IEnumUnknown> editions;
    if (parser->EnumEditions(editions.Put()) != S_OK) return 0;
    uint32_t chapters = 0;
    ForEachItem(editions.Get(), [&](IUnknown* edition) {
      hostkit::ComPtr<IEnumUnknown> items = QueryFor<IEnumUnknown>(edition, IID_IEnumUnknown);
      if (!items) return;
      // Adds up over all editions, since Run compares this total with the count of the one chapter
      // array.
      chapters += ForEachItem(items.Get(), [&](IUnknown* chapter) { ReadKeys(chapter, kChapterKeys); });
    });
    return chapters;
  }

  // The records of the chapter array, each title's bytes touched as a host reads them.
  uint64_t ChapterArrayCount(IMediaParser* parser) {
    hostkit::ComPtr<IChapterList> list = QueryFor<IChapterList>(parser, IID_IChapterList);
    const HostChapterArray* chapters = nullptr;
    // UINT64_MAX stands for a missing array. The enumerator's count is 32 bits wide and can't
    // equal it, so Run counts a broken promise even for a file with no chapters.
    if (!list || list->GetChapterList(&chapters) != S_OK || !chapters) return UINT64_MAX;
    uint32_t sum = 0;
    for (uint64_t i = 0; i < chapters->count; ++i) {
      const HostTitleBytes* title = chapters->items[i].title;
      for (uint32_t b = 0; title && b < title->length; ++b) sum += title->Bytes()[b];
    }
    // The volatile store keeps the compiler from dropping the sum, and with it the reads of the
    // title bytes that are the point of the loop.
    touched_ = sum;
    return chapters->count;
  }

  // Frames until the end, a failure or `limit`; *end gets what stopped them.
  uint32_t Play(IMediaParser* parser, uint32_t limit, HRESULT* end) {
    uint32_t frames = 0;
    HRESULT hr = S_OK;
    // When the limit stops the loop, hr still holds S_OK, which tells this case apart from the end
    // of the file or a failure.
    for (; frames < limit; ++frames) {
      IHostFrame* frame = nullptr;
      hr = parser->ReadFrame(0, &frame);
      if (hr != S_OK) break;
      // The downcast holds because frames come from BudgetAllocator, which makes nothing but
      // PlainFrame. A second kind of frame would break it.
      hostkit::ComPtr<PlainFrame> held = hostkit::ComPtr<PlainFrame>::Adopt(static_cast<PlainFrame*>(frame));
      const FrameHeader& header = held->Header();
      if (header.payloadSize != held->Size() || header.start < 0) ++report_.brokenPromises;
      report_.payloadBytes += held->Size();
    }
    if (end) *end = hr;
    return frames;
  }

  const Bytes& file_;
  const WalkOptions options_;
  WalkReport report_;
  volatile uint32_t touched_ = 0;
};

}  // namespace

WalkReport WalkFile(const Bytes& file, const WalkOptions& options) { return Walk(file, options).Run(); }

std::string Describe(const WalkReport& report) {
  // The longest message is 95 bytes, so the whole line fits; snprintf would cut it otherwise.
  char text[256];
  std::snprintf(text, sizeof(text),
                "Open 0x%08X, %u tracks, %u chapters, %u frames ended by 0x%08X, first message \"%s\"",
                static_cast<unsigned>(report.open), report.tracks, report.chapters, report.frames,
                static_cast<unsigned>(report.frameEnd), report.firstMessage);
  return text;
}

}  // namespace mp4test
