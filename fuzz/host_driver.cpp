/*
 * Plays a host against the parser for one input and aborts as soon as the parser breaks a rule
 * hosts rely on. DriveParser runs the same bytes under four combinations of settings, each with a
 * new parser and new host objects. A run writes the settings, opens the file, reads its
 * properties, tracks and chapters, then plays and seeks, and at last releases the parser and
 * checks what it left behind. The track count found on the way bounds the track index of the
 * frames read later.
 */
#include "fuzz/host_driver.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/error_sink.h"
#include "hostkit/frame_allocator.h"
#include "hostkit/memory_byte_source.h"
#include "platform/oleauto.h"
#include "plugin/parser_factory.h"
#include "tests/support/box_builder.h"

namespace ostrel_fuzz {
namespace {

using mp4test::Bytes;
using hostkit::ComPtr;
using hostkit::ErrorSink;
using hostkit::FrameAllocator;
using hostkit::HostFrame;
using hostkit::MemoryByteSource;

// Bounds the work for one input: 2000 frames from the start and 200 after each of five seeks are
// at most 3000 a run, or 12000 over the four runs.
constexpr uint32_t kFrameBound = 2000;
constexpr uint32_t kFramesAfterSeek = 200;
// Passed to ReadFrame and expected back in CheckFrame, which shows that the parser hands the
// caller's context on to the allocator.
constexpr uintptr_t kContext = 0x5EED;
constexpr uint64_t kFileTime = 0x01D9000000000000;

// Each track is asked for all of these, whatever its kind, so that refusals are exercised too: an
// audio key on a video track must fail and leave the VARIANT empty.
constexpr const char16_t* kTrackKeys[] = {
    u"Type",           u"CodecID",          u"CodecPrivate",       u"CodecPrivateAlt",   u"FOURCC",
    u"Name",           u"Language",         u"Audio.Channels",     u"Audio.SamplingFreq", u"Audio.BitDepth",
    u"Video.PixelWidth", u"Video.PixelHeight", u"Video.DisplayWidth", u"Video.DisplayHeight", u"DefaultDuration",
    u"Video.Rotation"};
constexpr const char16_t* kChapterKeys[] = {u"Start", u"Display.Count", u"Display.0.Name"};

// Bytes handed to the host are read through this, so that no read is optimised away.
volatile uint8_t g_touched;

// XOR makes the stored sum depend on each byte, so each one must be loaded. A length of 0 reads
// nothing, so a null pointer is fine then.
void Touch(const void* bytes, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i) sum ^= static_cast<const uint8_t*>(bytes)[i];
  g_touched = sum;
}

// Stops the run, so that the fuzzer reports the broken promise with its stack.
void Require(bool kept, const char* promise) {
  if (kept) return;
  std::fprintf(stderr, "host promise broken: %s\n", promise);
  std::abort();
}

// Copies char by char without decoding, which is right for ASCII only, such as the digits of an
// index.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Reads a value the way a host does, then clears it.
HRESULT ReadProperty(IPropertyBag* bag, const char16_t* key) {
  VARIANT value;
  VariantInit(&value);
  const HRESULT hr = bag->Read(key, &value, nullptr);
  if (hr != S_OK) {
    // This rule is also why returning without VariantClear leaks nothing.
    Require(value.vt == VT_EMPTY, "a failed property read left a value");
    return hr;
  }
  switch (value.vt) {
    case VT_UI4:
    case VT_UI8:
      break;
    case VT_BSTR: {
      Require(value.bstrVal != nullptr, "a string property without a BSTR");
      const UINT length = SysStringLen(value.bstrVal);
      Touch(value.bstrVal, length * sizeof(WCHAR));
      // SysStringLen leaves out the terminator, so index `length` is the zero that
      // SysAllocStringLen puts after the text.
      Require(value.bstrVal[length] == 0, "a BSTR without its terminating zero");
      break;
    }
    case VT_ARRAY | VT_UI1: {
      SAFEARRAY* array = value.parray;
      // With elements of one byte, cElements below is also the number of bytes to touch.
      Require(array && array->cDims == 1 && array->cbElements == 1 && array->rgsabound[0].lLbound == 0,
              "a byte property that is not a one-dimensional byte array from 0");
      void* data = nullptr;
      Require(SUCCEEDED(SafeArrayAccessData(array, &data)), "a byte array whose data cannot be accessed");
      Touch(data, array->rgsabound[0].cElements);
      SafeArrayUnaccessData(array);
      break;
    }
    default:
      Require(false, "a property read succeeded with a type hosts do not read");
  }
  VariantClear(&value);
  return hr;
}

void ReadProperties(IUnknown* item, const char16_t* const* keys, size_t count) {
  ComPtr<IPropertyBag> bag = hostkit::QueryAs<IPropertyBag>(item, IID_IPropertyBag);
  Require(bool(bag), "an item without IPropertyBag");
  for (size_t i = 0; i < count; ++i) ReadProperty(bag.Get(), keys[i]);
}

// The file's own keys; the number of redirects found.
uint32_t ReadFileProperties(IPropertyBag* bag) {
  for (const char16_t* key : {u"Duration", u"SegmentTop", u"FileTime", u"Title"}) ReadProperty(bag, key);
  // Redirects are numbered from 0 without a stated count, so the walk goes on until both keys of
  // an index are refused. With redirects 0 and 1 present, index 2 ends it and 2 is returned.
  uint32_t index = 0;
  for (;; ++index) {
    const std::u16string prefix = u"Redirect." + Widen(std::to_string(index));
    const HRESULT type = ReadProperty(bag, (prefix + u".Type").c_str());
    const HRESULT ref = ReadProperty(bag, (prefix + u".Ref").c_str());
    if (type == E_INVALIDARG && ref == E_INVALIDARG) break;
  }
  return index;
}

// Hands every item of `items` to `visit`, one Next at a time as hosts ask.
template <typename Visit>
uint32_t ForEachItem(IEnumUnknown* items, Visit visit) {
  uint32_t count = 0;
  for (;; ++count) {
    IUnknown* item = nullptr;
    ULONG fetched = 0;
    const HRESULT hr = items->Next(1, &item, &fetched);
    if (hr != S_OK) {
      Require(hr == S_FALSE && fetched == 0 && !item, "Next ended without S_FALSE and nothing fetched");
      return count;
    }
    Require(fetched == 1 && item, "Next gave S_OK without an item");
    // Takes over the reference that Next handed out and drops it after the visit, so `visit` must
    // not keep the bare pointer.
    ComPtr<IUnknown> held = ComPtr<IUnknown>::Adopt(item);
    visit(item);
  }
}

uint32_t ReadTracks(IMediaParser* parser) {
  ComPtr<IEnumUnknown> tracks;
  // A file without tracks must still give an enumerator, one whose first Next returns S_FALSE.
  Require(parser->EnumTracks(tracks.Put()) == S_OK && tracks, "EnumTracks failed");
  return ForEachItem(tracks.Get(), [](IUnknown* track) { ReadProperties(track, kTrackKeys, std::size(kTrackKeys)); });
}

uint32_t ReadChapters(IMediaParser* parser) {
  ComPtr<IEnumUnknown> editions;
  Require(parser->EnumEditions(editions.Put()) == S_OK && editions, "EnumEditions failed");
  uint32_t chapters = 0;
  const uint32_t count = ForEachItem(editions.Get(), [&](IUnknown* edition) {
    ComPtr<IEnumUnknown> items = hostkit::QueryAs<IEnumUnknown>(edition, IID_IEnumUnknown);
    Require(bool(items), "an edition that is not a chapter enumerator");
    // Assigned rather than added up, which is enough because exactly one edition is required
    // below.
    chapters = ForEachItem(items.Get(),
                           [](IUnknown* chapter) { ReadProperties(chapter, kChapterKeys, std::size(kChapterKeys)); });
  });
  Require(count == 1, "not exactly one edition");
  return chapters;
}

// The chapter array walked in place, as hosts read it; its record count.
uint64_t ReadChapterArray(IMediaParser* parser) {
  ComPtr<IChapterList> list = hostkit::QueryAs<IChapterList>(parser, IID_IChapterList);
  Require(bool(list), "the parser does not answer IChapterList");
  const HostChapterArray* chapters = nullptr;
  Require(list->GetChapterList(&chapters) == S_OK && chapters, "GetChapterList failed");
  Require(chapters->count <= chapters->capacity, "a chapter array holding more records than its capacity");
  Require(chapters->count == 0 || chapters->items, "a chapter array with records but no storage");
  // The array and its titles are only borrowed: nothing is released here, and no pointer is kept
  // after the return. The count was checked against capacity and storage first, so that indexing
  // stays inside the array.
  for (uint64_t i = 0; i < chapters->count; ++i) {
    const HostChapterRecord& record = chapters->items[i];
    Touch(&record.start, sizeof(record.start));
    if (!record.title) continue;
    Require(record.title->refCount > 0, "a chapter title nobody holds");
    Touch(record.title->Bytes(), record.title->length);
  }
  return chapters->count;
}

void CheckFrame(IHostFrame* frame, uint32_t trackCount) {
  // Frames come from the FrameAllocator given to Open, so the interface can be turned back into
  // the HostFrame that recorded the parser's calls.
  const HostFrame& made = *HostFrame::From(frame);
  const FrameHeader& header = made.Header();
  Require(made.Context() == kContext, "a frame allocated with another context");
  Require(made.HeaderSet() && made.HeaderLength() == 64 && header.headerLength == 64, "a frame without its header");
  Require(header.payloadSize == made.AllocatedSize(), "a payload size other than the frame's");
  Require((header.flags & FrameFlagStart) && (header.flags & ~(FrameFlagStart | FrameFlagStop)) == 0,
          "frame flags other than start and stop");
  Require(header.start >= 0, "a negative start time");
  // The index is tested for presence before it is dereferenced. With 2 tracks, only 0 and 1 pass.
  Require(made.TrackIndex() && *made.TrackIndex() < trackCount, "a frame without a valid track index");
  Require(made.ReservedSlotCalls() == 0, "a call to a frame slot the parser must not use");
  // A frame that is no sync point must see no call at all, so even a call that passes 0 is
  // reported.
  Require(made.SyncPointCalls() == (made.SyncPoint() ? 1u : 0u), "SetSyncPoint called other than once with 1");
  void* data = nullptr;
  frame->GetData(&data);
  Touch(data, made.AllocatedSize());
}

// Plays until the end, a failure (which ends playback, as in a host) or `limit` frames.
void ReadFrames(IMediaParser* parser, uint32_t trackCount, uint32_t limit) {
  for (uint32_t n = 0; n < limit; ++n) {
    IHostFrame* frame = nullptr;
    const HRESULT hr = parser->ReadFrame(kContext, &frame);
    if (hr != S_OK) {
      // A frame written alongside a failure would leak, since hosts release only what comes with
      // S_OK.
      Require(!frame, "ReadFrame wrote a frame and failed");
      return;
    }
    Require(frame != nullptr, "ReadFrame gave S_OK without a frame");
    CheckFrame(frame, trackCount);
    frame->Release();
  }
}

// Times a user could ask for: taken from the file's last bytes, and around the duration.
std::vector<uint64_t> SeekTimes(const Bytes& file, uint64_t duration) {
  uint64_t fromFile = 0;
  // Reads up to eight last bytes as a big-endian number: a file of just 01 02 gives 258.
  for (size_t i = file.size() > 8 ? file.size() - 8 : 0; i < file.size(); ++i) fromFile = fromFile << 8 | file[i];
  // The + 1 keeps the modulus above zero when the duration is 0 or 1, and puts the second time
  // within the first half: a duration of 10 gives 0 to 5. The third time is unreduced and may lie
  // far past the end.
  return {duration / 2, fromFile % (duration / 2 + 1), fromFile, 0, duration};
}

uint64_t ReadDuration(IPropertyBag* bag) {
  VARIANT value;
  VariantInit(&value);
  // A failed read counts as 0, which SeekTimes accepts.
  const uint64_t duration = bag->Read(u"Duration", &value, nullptr) == S_OK ? value.ullVal : 0;
  VariantClear(&value);
  return duration;
}

void WriteSetting(IPropertyBag* bag, const char16_t* name) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = VARIANT_TRUE;
  Require(bag->Write(name, &value) == S_OK && value.vt == VT_BOOL, "a setting was refused");
  VariantClear(&value);
}

ComPtr<IMediaParser> CreateParser() {
  void* object = nullptr;
  Require(CreateMp4Parser(nullptr, IID_IMediaParser, &object) == S_OK && object, "CreateMp4Parser failed");
  return ComPtr<IMediaParser>::Adopt(static_cast<IMediaParser*>(object));
}

void CheckMessages(const ErrorSink& sink) {
  Require(sink.MalformedCount() == 0, "a malformed error message");
  // A message shorter than the prefix fails as well, because compare then sees unequal lengths.
  for (const std::string& message : sink.Messages())
    Require(message.compare(0, 5, "MP4: ") == 0, "an error message without its prefix");
}

void DriveWithSettings(const Bytes& file, bool avoidSeeks, bool extensions) {
  ComPtr<IMediaParser> parser = CreateParser();
  ComPtr<IPropertyBag> bag = hostkit::QueryAs<IPropertyBag>(parser.Get(), IID_IPropertyBag);
  Require(bool(bag), "the parser does not answer IPropertyBag");
  if (avoidSeeks) WriteSetting(bag.Get(), u"AvoidSeeks");
  if (extensions) WriteSetting(bag.Get(), u"Extensions");

  ComPtr<MemoryByteSource> source = MemoryByteSource::Create(file);
  source->EnablePropertyBag(kFileTime);
  ComPtr<ErrorSink> sink = ErrorSink::Create();
  // Like a real host's frame pool, it cannot hand out frames of any size a
  // file may declare: larger requests fail as out of memory.
  const uint64_t budget = 16 * uint64_t{file.size()} + 65536;
  ComPtr<FrameAllocator> allocator = FrameAllocator::Create();
  // A file of 1000 bytes gets a limit of 81536. The cap keeps the cast from wrapping a huge budget
  // to a small limit.
  allocator->SetSizeLimit(budget > UINT32_MAX ? UINT32_MAX : uint32_t(budget));

  const HRESULT opened = parser->Open(source.Get(), 0, sink.Get(), allocator.Get());
  // Taken before any other call, so that the comparison near the end covers the property reads,
  // the second Open, playback and seeking.
  const size_t messagesOfOpen = sink->Messages().size();
  // The result of Open is not tested first: properties, tracks, chapters, frames and seeks must
  // all keep their rules after a failed Open too.
  const uint32_t redirects = ReadFileProperties(bag.Get());
  const uint32_t tracks = ReadTracks(parser.Get());
  Require(ReadChapters(parser.Get()) == ReadChapterArray(parser.Get()), "the chapter array and enumerator differ");
  if (opened == S_OK) Require(tracks > 0, "Open gave S_OK without tracks");
  if (opened == S_FALSE) Require(tracks == 0 && redirects > 0, "Open gave S_FALSE without redirects alone");
  // SUCCEEDED also covers S_FALSE, so a parser that found only redirects must refuse a second Open
  // as well.
  if (SUCCEEDED(opened))
    Require(parser->Open(source.Get(), 0, sink.Get(), allocator.Get()) == E_FAIL, "a second Open did not fail");

  ReadFrames(parser.Get(), tracks, kFrameBound);
  // Each seek must succeed even when the playback before it ended in a failure or the time lies
  // beyond the duration.
  for (uint64_t time : SeekTimes(file, ReadDuration(bag.Get()))) {
    Require(parser->SeekTo(time) == S_OK, "SeekTo failed");
    ReadFrames(parser.Get(), tracks, kFramesAfterSeek);
  }

  CheckMessages(*sink.Get());
  Require(sink->Messages().size() == messagesOfOpen, "an error reported after Open returned");
  // Both references to the parser have to go before the counts below mean anything, as a live
  // parser may rightly hold the host's objects.
  bag.Reset();
  parser.Reset();
  Require(allocator->LiveFrames() == 0, "frames outlived the parser");
  // The one reference left on each object is the local ComPtr here, so a higher count is one the
  // parser never gave back.
  Require(source->RefCount() == 1 && allocator->RefCount() == 1 && sink->RefCount() == 1,
          "the parser kept a host object after its last release");
}

}  // namespace

void DriveParser(const uint8_t* data, size_t size) {
  const Bytes file(data, data + size);
  // Settings are fixed per parser before Open, so each combination gets a full run of its own over
  // the same copy of the input.
  for (bool extensions : {false, true})
    for (bool avoidSeeks : {false, true}) DriveWithSettings(file, avoidSeeks, extensions);
}

}  // namespace ostrel_fuzz
