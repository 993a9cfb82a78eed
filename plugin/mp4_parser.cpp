/*
 * Drives one file from open to frame delivery. Open scans the boxes into movie_ and starts the
 * track cursors; ReadFrame and SeekTo then act on those cursors under the same lock. Enumerators,
 * properties and the chapter list answer from the same movie_. A set source_ marks the parser as
 * opened.
 */
#include "plugin/mp4_parser.h"

#include <new>

#include "plugin/enumerators.h"
#include "plugin/module.h"
#include "plugin/open_scan.h"
#include "plugin/parser_factory.h"
#include "plugin/parser_properties.h"
#include "plugin/seek.h"

// GetChapterList casts one type to the other, so a size change in one alone must stop the build.
static_assert(sizeof(ChapterArray) == sizeof(HostChapterArray), "hosts read the chapter array in place");

namespace {

class SectionLock {
 public:
  explicit SectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~SectionLock() { LeaveCriticalSection(&section_); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

// Holds `value` in a counted slot: a reference on the new object, none on the old.
template <typename T>
void Assign(T*& slot, T* value) {
  if (slot == value) return;
  // AddRef comes first in case the old object holds the last other reference to the new one.
  if (value) value->AddRef();
  if (slot) slot->Release();
  slot = value;
}

// No exception may reach the host; the only one that can arise is exhausted memory.
template <typename Call>
HRESULT Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace

HRESULT CreateMp4Parser(IUnknown* outer, REFIID iid, void** object) {
  return CreateComObject<Mp4Parser>(outer, iid, object);
}

Mp4Parser::Mp4Parser(IUnknown* outer) : ComObjectRoot(outer) { LockModule(); }

HRESULT Mp4Parser::Initialize() {
  if (!InitializeCriticalSectionAndSpinCount(&lock_, 0)) return E_OUTOFMEMORY;
  // Tells the destructor that there is a section to delete, since Initialize may have failed.
  lockReady_ = true;
  return S_OK;
}

Mp4Parser::~Mp4Parser() {
  // A background event parked by ReadFrame but never fetched still carries a counted reference.
  if (pending_) pending_->Release();
  if (allocator_) allocator_->Release();
  if (source_) source_->Release();
  if (lockReady_) DeleteCriticalSection(&lock_);
  UnlockModule();
}

void* Mp4Parser::FindInterface(REFIID iid) {
  // COM identity needs one fixed pointer for IID_IUnknown, so it goes through the IMediaParser
  // base.
  if (iid == IID_IMediaParser || iid == IID_IUnknown) return static_cast<IMediaParser*>(this);
  if (iid == IID_IPropertyBag) return static_cast<IPropertyBag*>(this);
  if (iid == IID_IChapterList) return static_cast<IChapterList*>(this);
  return nullptr;
}

HRESULT Mp4Parser::Open(IByteSource* source, uint64_t startOffset, IErrorSink* errorSink, IFrameAllocator* allocator) {
  if (!source || !allocator) return E_POINTER;
  SectionLock hold(lock_);
  // A second Open returns before FailOpen could run, so the file already open stays untouched.
  if (source_) return E_FAIL;
  const HRESULT hr = Guarded([&] { return OpenLocked(source, startOffset, errorSink, allocator); });
  if (FAILED(hr)) FailOpen();
  return hr;
}

HRESULT Mp4Parser::OpenLocked(IByteSource* source, uint64_t startOffset, IErrorSink* errorSink,
                              IFrameAllocator* allocator) {
  Assign(allocator_, allocator);
  if (!cursor_.AttachSource(source)) return E_OUTOFMEMORY;
  cursor_.Seek(startOffset);
  movie_.startOffset = readAheadEnd_ = movie_.scanPosition = startOffset;
  OpenContext context(cursor_, movie_, settings_);
  context.source = source;
  context.errorSink = errorSink;
  const HRESULT status = ScanTopLevelBoxes(context);
  if (FAILED(status)) return status;
  // Needs the finished track list; a track's last timed-text event ends at this duration.
  movie_.duration = FileDuration(movie_.tracks);
  if (!StartCursors(movie_.tracks, cursors_)) return E_OUTOFMEMORY;
  // Set after every step that can fail: FailOpen does not clear source_, and a set one makes later
  // Opens return E_FAIL.
  Assign(source_, source);
  // S_FALSE counts as success, so a file without tracks stays open and FailOpen does not run.
  return movie_.tracks.Empty() ? S_FALSE : S_OK;
}

void Mp4Parser::FailOpen() {
  // The cast gives the template a type to deduce, which a bare nullptr would not.
  Assign(allocator_, static_cast<IFrameAllocator*>(nullptr));
  cursor_.AttachSource(nullptr);
  movie_.Clear();
  cursors_.Clear();
}

HRESULT Mp4Parser::EnumTracks(IEnumUnknown** tracks) {
  if (!tracks) return E_POINTER;
  return Guarded([&] {
    // The enumerator points straight into movie_.tracks, and the reference it takes on the parser
    // keeps that list alive.
    if (SUCCEEDED(CreateTrackEnumerator(ControllingUnknown(), &movie_.tracks, tracks))) return S_OK;
    *tracks = nullptr;
    return E_FAIL;
  });
}

HRESULT Mp4Parser::EnumEditions(IEnumUnknown** editions) {
  if (!editions) return E_POINTER;
  return Guarded([&] {
    if (SUCCEEDED(CreateEditionEnumerator(ControllingUnknown(), &movie_.chapters, editions))) return S_OK;
    *editions = nullptr;
    return E_FAIL;
  });
}

HRESULT Mp4Parser::ReadFrame(uintptr_t context, IHostFrame** frame) {
  if (!frame) return E_POINTER;
  SectionLock hold(lock_);
  return Guarded([&] {
    Playback playback = CurrentPlayback();
    // Without the :: the name would find this member instead of the free function.
    return ::ReadFrame(playback, context, frame);
  });
}

HRESULT Mp4Parser::SeekTo(uint64_t time) {
  SectionLock hold(lock_);
  Playback playback = CurrentPlayback();
  ::SeekTo(playback, time);
  return S_OK;
}

HRESULT Mp4Parser::Read(LPCWSTR propertyName, VARIANT* value, IErrorLog* errorLog) {
  // source_ is still null here until an Open has succeeded.
  return Guarded([&] { return ReadFileProperty(movie_, settings_, source_, propertyName, value, errorLog); });
}

HRESULT Mp4Parser::Write(LPCWSTR propertyName, VARIANT* value) {
  // OpenLocked hands settings_ to the box scan, so a setting meant to steer the scan must be
  // written before Open.
  return Guarded([&] { return WriteFileSetting(settings_, propertyName, value); });
}

HRESULT Mp4Parser::GetChapterList(const HostChapterArray** chapters) {
  // The host gets a pointer into movie_ with no reference taken, so it must not outlive the
  // parser.
  if (!chapters) return E_POINTER;
  *chapters = reinterpret_cast<const HostChapterArray*>(&movie_.chapters);
  return S_OK;
}
