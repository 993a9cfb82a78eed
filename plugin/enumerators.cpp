#include "plugin/enumerators.h"

#include <new>

#include "codec/chapter_properties.h"
#include "codec/track_properties.h"
#include "platform/com_object.h"
#include "platform/win32.h"
#include "plugin/module.h"

namespace {

class SectionGuard {
 public:
  explicit SectionGuard(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  SectionGuard(const SectionGuard&) = delete;
  SectionGuard& operator=(const SectionGuard&) = delete;
  ~SectionGuard() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION& section_;
};

// What every enumerator and item holds while it lives: its own lock, a
// reference on the parser that owns the records it points into, and a lock
// on the module.
class PluginObject : public ComObjectRoot {
 public:
  HRESULT Initialize() {
    if (!InitializeCriticalSectionAndSpinCount(&lock_, 0)) return E_OUTOFMEMORY;
    lockReady_ = true;
    return S_OK;
  }

 protected:
  explicit PluginObject(IUnknown* outer) : ComObjectRoot(outer) { LockModule(); }
  ~PluginObject() override {
    if (parser_) parser_->Release();
    if (lockReady_) DeleteCriticalSection(&lock_);
    UnlockModule();
  }

  // Called with the lock held.
  void HoldParser(IUnknown* parser) {
    if (parser == parser_) return;
    if (parser) parser->AddRef();
    if (parser_) parser_->Release();
    parser_ = parser;
  }

  CRITICAL_SECTION lock_;
  IUnknown* parser_ = nullptr;

 private:
  bool lockReady_ = false;
};

// Creates a T answering `iid` as `Interface`, attached with `attachment`; the
// result carries one reference.
template <typename T, typename Interface, typename... Attachment>
HRESULT NewObject(REFIID iid, Interface** result, Attachment... attachment) {
  *result = nullptr;
  void* created = nullptr;
  const HRESULT hr = CreateComObject<T>(nullptr, iid, &created);
  if (FAILED(hr)) return hr;
  auto* object = static_cast<Interface*>(created);
  static_cast<T*>(object)->Attach(attachment...);
  *result = object;
  return S_OK;
}

// A track or chapter: the property bag of one record in the parser's arrays.
template <typename Record, HRESULT (*ReadProperty)(const Record*, LPCWSTR, VARIANT*)>
class ItemObject final : public PluginObject, public IPropertyBag {
 public:
  explicit ItemObject(IUnknown* outer) : PluginObject(outer) {}
  COM_DELEGATING_UNKNOWN()

  void* FindInterface(REFIID iid) override {
    return iid == IID_IPropertyBag || iid == IID_IUnknown ? static_cast<IPropertyBag*>(this) : nullptr;
  }

  void Attach(IUnknown* parser, const Record* record) {
    SectionGuard guard(lock_);
    HoldParser(parser);
    record_ = record;
  }

  HRESULT Read(LPCWSTR name, VARIANT* value, IErrorLog*) override {
    try {
      return ReadProperty(record_, name, value);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT Write(LPCWSTR, VARIANT*) override { return E_INVALIDARG; }

 private:
  const Record* record_ = nullptr;
};

using TrackObject = ItemObject<Mp4Track, ReadTrackProperty>;
using ChapterObject = ItemObject<ChapterRecord, ReadChapterProperty>;

// Next, Skip, Reset and Clone over a count and an item maker that each kind
// supplies. The count is read afresh at every step.
class Enumerator : public PluginObject, public IEnumUnknown {
 public:
  HRESULT Next(ULONG count, IUnknown** items, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (count > 0 && !items) return E_POINTER;
    SectionGuard guard(lock_);
    ULONG produced = 0;
    while (produced < count && position_ < Count()) {
      // An item that cannot be made leaves its slot null; it still counts.
      IUnknown* item = nullptr;
      ItemAt(position_, &item);
      items[produced++] = item;
      ++position_;
    }
    if (fetched) *fetched = produced;
    return produced == count ? S_OK : S_FALSE;
  }

  HRESULT Skip(ULONG count) override {
    SectionGuard guard(lock_);
    if (position_ + count > Count()) return S_FALSE;
    position_ += count;
    return S_OK;
  }

  HRESULT Reset() override {
    SectionGuard guard(lock_);
    position_ = 0;
    return S_OK;
  }

  HRESULT Clone(IEnumUnknown** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    uint64_t position;
    {
      SectionGuard guard(lock_);
      position = position_;
    }
    return CloneSelf(position, copy);
  }

 protected:
  explicit Enumerator(IUnknown* outer) : PluginObject(outer) {}

  virtual uint64_t Count() const = 0;
  // A new item for `index` (below Count()), carrying one reference.
  virtual HRESULT CreateItem(uint64_t index, IUnknown** item) = 0;
  // A new enumerator of the same kind over the same parser and list.
  virtual HRESULT CloneSelf(uint64_t position, IEnumUnknown** copy) = 0;

  uint64_t position_ = 0;  // the next item to hand out

 private:
  HRESULT ItemAt(uint64_t index, IUnknown** item) {
    if (index >= Count()) return E_INVALIDARG;
    return CreateItem(index, item);
  }
};

// The enumerators that answer IPropertyBag have no properties of their own.
struct EmptyPropertyBag : IPropertyBag {
  HRESULT Read(LPCWSTR, VARIANT*, IErrorLog*) override { return E_NOTIMPL; }
  HRESULT Write(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
};

// The tracks or the chapters: one Item per record of the parser's array.
template <typename List, typename Item>
class ArrayEnumerator final : public Enumerator, public EmptyPropertyBag {
 public:
  explicit ArrayEnumerator(IUnknown* outer) : Enumerator(outer) {}
  COM_DELEGATING_UNKNOWN()

  void* FindInterface(REFIID iid) override {
    if (iid == IID_IPropertyBag || iid == IID_IUnknown) return static_cast<IPropertyBag*>(this);
    if (iid == IID_IEnumUnknown) return static_cast<IEnumUnknown*>(this);
    return nullptr;
  }

  void Attach(IUnknown* parser, const List* list, uint64_t position) {
    SectionGuard guard(lock_);
    HoldParser(parser);
    list_ = list;
    position_ = position;
  }

 private:
  uint64_t Count() const override { return list_->Count(); }

  HRESULT CreateItem(uint64_t index, IUnknown** item) override {
    IPropertyBag* bag;
    const HRESULT hr = NewObject<Item>(IID_IPropertyBag, &bag, parser_, &(*list_)[index]);
    *item = bag;
    return hr;
  }

  HRESULT CloneSelf(uint64_t position, IEnumUnknown** copy) override {
    return NewObject<ArrayEnumerator>(IID_IEnumUnknown, copy, parser_, list_, position);
  }

  const List* list_ = nullptr;
};

using TrackEnumerator = ArrayEnumerator<TrackList, TrackObject>;
using ChapterEnumerator = ArrayEnumerator<ChapterArray, ChapterObject>;

// The one edition of every file; its item enumerates the chapters.
class EditionEnumerator final : public Enumerator {
 public:
  explicit EditionEnumerator(IUnknown* outer) : Enumerator(outer) {}
  COM_DELEGATING_UNKNOWN()

  void* FindInterface(REFIID iid) override {
    return iid == IID_IEnumUnknown || iid == IID_IUnknown ? static_cast<IEnumUnknown*>(this) : nullptr;
  }

  void Attach(IUnknown* parser, const ChapterArray* chapters, uint64_t position) {
    SectionGuard guard(lock_);
    HoldParser(parser);
    chapters_ = chapters;
    position_ = position;
  }

 private:
  uint64_t Count() const override { return 1; }

  HRESULT CreateItem(uint64_t, IUnknown** item) override {
    IEnumUnknown* chapters;
    const HRESULT hr = NewObject<ChapterEnumerator>(IID_IEnumUnknown, &chapters, parser_, chapters_, uint64_t{0});
    *item = chapters;
    return hr;
  }

  HRESULT CloneSelf(uint64_t position, IEnumUnknown** copy) override {
    return NewObject<EditionEnumerator>(IID_IEnumUnknown, copy, parser_, chapters_, position);
  }

  const ChapterArray* chapters_ = nullptr;
};

template <typename T, typename List>
HRESULT CreateEnumerator(IUnknown* parser, const List* list, IEnumUnknown** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!parser || !list) return E_INVALIDARG;
  return SUCCEEDED(NewObject<T>(IID_IEnumUnknown, result, parser, list, uint64_t{0})) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CreateTrackEnumerator(IUnknown* parser, const TrackList* tracks, IEnumUnknown** result) {
  return CreateEnumerator<TrackEnumerator>(parser, tracks, result);
}

HRESULT CreateEditionEnumerator(IUnknown* parser, const ChapterArray* chapters, IEnumUnknown** result) {
  return CreateEnumerator<EditionEnumerator>(parser, chapters, result);
}
