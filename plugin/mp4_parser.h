// The parser object the host creates per file: Open, frames, seeking, the
// file's property bag and the chapter array read in place.
#pragma once

#include <cstdint>

#include "box/open_context.h"
#include "host/host_interfaces.h"
#include "platform/com_object.h"
#include "platform/win32.h"
#include "plugin/frame_reader.h"

class Mp4Parser final : public ComObjectRoot, public IMediaParser, public IPropertyBag, public IChapterList {
 public:
  explicit Mp4Parser(IUnknown* outer);
  HRESULT Initialize();

  COM_DELEGATING_UNKNOWN()
  void* FindInterface(REFIID iid) override;

  // IMediaParser
  HRESULT Open(IByteSource* source, uint64_t startOffset, IErrorSink* errorSink, IFrameAllocator* allocator) override;
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT EnumTracks(IEnumUnknown** tracks) override;
  HRESULT EnumEditions(IEnumUnknown** editions) override;
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT ReadFrame(uintptr_t context, IHostFrame** frame) override;
  HRESULT SeekTo(uint64_t time) override;

  // IPropertyBag
  HRESULT Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) override;
  HRESULT Write(LPCWSTR propertyName, VARIANT* value) override;

  // IChapterList
  HRESULT GetChapterList(const HostChapterArray** chapters) override;

  // For tests: the movie Open built.
  const Movie& MovieForTesting() const { return movie_; }

 private:
  ~Mp4Parser() override;
  HRESULT OpenLocked(IByteSource* source, uint64_t startOffset, IErrorSink* errorSink, IFrameAllocator* allocator);
  // Leaves the object as a new one, apart from the setting, so Open may run again.
  void FailOpen();
  Playback CurrentPlayback() { return {movie_, cursor_, cursors_, pending_, readAheadEnd_, source_, allocator_}; }

  CRITICAL_SECTION lock_;  // guards Open, ReadFrame and SeekTo
  bool lockReady_ = false;
  IByteSource* source_ = nullptr;         // counted; set only by a successful Open
  IFrameAllocator* allocator_ = nullptr;  // counted, from the start of Open
  OpenSettings settings_;                 // as written; each Open reads them once, at its start
  ByteCursor cursor_;
  Movie movie_;
  CursorArray cursors_;                   // one per track
  uint64_t readAheadEnd_ = 0;
  IHostFrame* pending_ = nullptr;         // counted; handed out by the next ReadFrame
};
