// The interfaces the media host defines: what the parser calls on the host's
// objects, and what the host calls on the parser. Slot numbers are fixed; the
// unlisted slots are placeholders so the listed ones land where hosts expect.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com_base.h"

// The description of one frame, copied by the host (little-endian, 64 bytes).
struct FrameHeader {
  uint32_t headerLength;  // always 64
  uint32_t reserved0;
  uint32_t flags;         // FrameFlagStart on every frame, FrameFlagStop with a stop time
  uint32_t payloadSize;
  int64_t start;          // nanoseconds
  int64_t stop;           // nanoseconds, meaningful only with FrameFlagStop
  uint8_t reserved1[32];
};
static_assert(sizeof(FrameHeader) == 64, "FrameHeader is 64 bytes");
static_assert(offsetof(FrameHeader, flags) == 8, "flags at 8");
static_assert(offsetof(FrameHeader, payloadSize) == 12, "payload size at 12");
static_assert(offsetof(FrameHeader, start) == 16, "start at 16");
static_assert(offsetof(FrameHeader, stop) == 24, "stop at 24");

constexpr uint32_t FrameFlagStart = 0x10;
constexpr uint32_t FrameFlagStop = 0x100;

struct IByteSource : IUnknown {
  // slot 3. A null buffer with length 0 is a hint that the range is skipped.
  virtual HRESULT ReadAt(uint64_t position, void* buffer, uint32_t* length) = 0;
};

struct IHostFrame : IUnknown {
  virtual HRESULT GetData(void** data) = 0;            // slot 3
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT SetSyncPoint(int32_t value) = 0;     // slot 8
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT Reserved13() = 0;
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT Reserved15() = 0;
  virtual HRESULT Reserved16() = 0;
  virtual HRESULT Reserved17() = 0;
  virtual HRESULT Reserved18() = 0;
  virtual HRESULT Reserved19() = 0;
  virtual HRESULT SetHeader(uint32_t length, const FrameHeader* header) = 0;  // slot 20
  virtual HRESULT Reserved21() = 0;
  virtual HRESULT SetTrackIndex(uint32_t index) = 0;  // slot 22
};

// A host frame whose unlisted slots answer E_NOTIMPL: what a host's own frame
// object builds on.
struct HostFrameBase : IHostFrame {
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved9() override { return E_NOTIMPL; }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
};

struct IFrameAllocator : IUnknown {
  // slot 3. The out frame carries one reference.
  virtual HRESULT Allocate(uintptr_t context, uint32_t size, IHostFrame** frame) = 0;
};

struct IErrorSink : IUnknown {
  virtual HRESULT Report(BSTR message) = 0;  // slot 3
};

struct IMediaParser : IUnknown {
  virtual HRESULT Open(IByteSource* source, uint64_t startOffset, IErrorSink* errorSink,
                       IFrameAllocator* allocator) = 0;                  // slot 3
  virtual HRESULT Reserved4() = 0;                                       // E_NOTIMPL
  virtual HRESULT Reserved5() = 0;                                       // E_NOTIMPL
  virtual HRESULT EnumTracks(IEnumUnknown** tracks) = 0;                 // slot 6
  virtual HRESULT EnumEditions(IEnumUnknown** editions) = 0;             // slot 7
  virtual HRESULT Reserved8() = 0;                                       // E_NOTIMPL
  virtual HRESULT ReadFrame(uintptr_t context, IHostFrame** frame) = 0;  // slot 9
  virtual HRESULT SeekTo(uint64_t time) = 0;                             // slot 10
};

// The host reads the chapter array in place (64-bit pointers, little-endian):
//   array:  {HostChapterRecord* items; uint64 count; uint64 capacity; uint32 step}
//   record: {uint64 start (100 ns units); HostTitleBytes* title (or null)}, 16 bytes
//   title:  {uint32 refCount; uint32 length; length bytes of UTF-8, no terminator}
struct HostTitleBytes {
  uint32_t refCount;
  uint32_t length;
  // followed by `length` bytes
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
struct HostChapterRecord {
  uint64_t start;
  const HostTitleBytes* title;
};
struct HostChapterArray {
  const HostChapterRecord* items;
  uint64_t count;
  uint64_t capacity;
  uint32_t step;
};
static_assert(sizeof(HostChapterRecord) == 16, "chapter record is 16 bytes");
static_assert(sizeof(HostTitleBytes) == 8, "title header is 8 bytes");
static_assert(offsetof(HostChapterArray, step) == 24, "array step at 24");

struct IChapterList : IUnknown {
  virtual HRESULT GetChapterList(const HostChapterArray** chapters) = 0;  // slot 3
};

// Interface identifiers of this host family (our own choice).
inline constexpr IID IID_IMediaParser = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x01}};
inline constexpr IID IID_IChapterList = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x02}};
inline constexpr IID IID_IByteSource = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x03}};
inline constexpr IID IID_IFrameAllocator = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x04}};
inline constexpr IID IID_IHostFrame = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x05}};
inline constexpr IID IID_IErrorSink = {0x5F0A7C11, 0x3B2E, 0x4D61, {0x9A, 0x10, 0x2C, 0x71, 0x4E, 0x0B, 0x6D, 0x06}};
