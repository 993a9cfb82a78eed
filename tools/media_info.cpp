/*
 * Turns the parser's enumerators, property bags and chapter array into plain vectors that the host
 * can keep. Tracks and chapters both go through CollectItems, which drains an enumerator and
 * queries its items for the wanted interface; chapters need it twice, for the editions and then
 * for the items of an edition. The values are then read by key through the helpers of
 * properties.h. Readers that take a vector append to it without clearing it, so a ReadChapters
 * that fails part way leaves the earlier chapters there.
 */
#include "tools/media_info.h"

#include "hostkit/utf_text.h"
#include "tools/text_util.h"

const char* const kTrackKeys[16] = {
    "Type", "CodecID", "CodecPrivate", "CodecPrivateAlt", "FOURCC", "Name", "Language",
    "Audio.Channels", "Audio.SamplingFreq", "Audio.BitDepth",
    "Video.PixelWidth", "Video.PixelHeight", "Video.DisplayWidth", "Video.DisplayHeight", "DefaultDuration",
    "Video.Rotation",
};

const PropertyValue* TrackInfo::Find(const std::string& key) const {
  for (const auto& [name, value] : properties)
    if (name == key) return &value;
  return nullptr;
}

// A missing key and a value of another kind both give an empty string; use Find to tell them
// apart.
std::string TrackInfo::Text(const std::string& key) const {
  const PropertyValue* value = Find(key);
  return value && value->kind == PropertyValue::Kind::Text ? value->text : std::string();
}

namespace {

// Every item of an enumerator, asked for one interface.
template <typename T>
HRESULT CollectItems(IEnumUnknown* enumerator, REFIID iid, std::vector<hostkit::ComPtr<T>>* items) {
  for (;;) {
    hostkit::ComPtr<IUnknown> item;
    ULONG fetched = 0;
    const HRESULT result = enumerator->Next(1, item.Put(), &fetched);
    if (FAILED(result)) return result;
    // Success without an item, normally S_FALSE, is the regular end of the enumeration and not an
    // error.
    if (result != S_OK || fetched != 1) return S_OK;
    hostkit::ComPtr<T> wanted = item.template As<T>(iid);
    // One item without the interface fails the whole enumeration, so no item is skipped silently
    // and positions stay true.
    if (!wanted) return E_NOINTERFACE;
    items->push_back(std::move(wanted));
  }
}

HRESULT EnumerateTracks(IMediaParser* parser, std::vector<hostkit::ComPtr<IPropertyBag>>* tracks) {
  hostkit::ComPtr<IEnumUnknown> enumerator;
  const HRESULT result = parser->EnumTracks(enumerator.Put());
  if (FAILED(result)) return result;
  // Guards against a success code that came without an enumerator.
  if (!enumerator) return E_POINTER;
  return CollectItems(enumerator.Get(), IID_IPropertyBag, tracks);
}

}  // namespace

HRESULT ReadTracks(IMediaParser* parser, std::vector<TrackInfo>* tracks) {
  std::vector<hostkit::ComPtr<IPropertyBag>> bags;
  const HRESULT result = EnumerateTracks(parser, &bags);
  if (FAILED(result)) return result;
  for (size_t i = 0; i < bags.size(); ++i) {
    TrackInfo track;
    // The index is the zero-based position in the enumeration, the same number that the track
    // option is compared with.
    track.index = static_cast<uint32_t>(i);
    for (const char* key : kTrackKeys) {
      PropertyValue value;
      // A key that is refused or has an unsupported type is left out; it does not fail the track.
      if (SUCCEEDED(ReadProperty(bags[i].Get(), key, &value))) track.properties.emplace_back(key, std::move(value));
    }
    tracks->push_back(std::move(track));
  }
  return S_OK;
}

HRESULT ReadChapters(IMediaParser* parser, std::vector<ChapterInfo>* chapters) {
  hostkit::ComPtr<IEnumUnknown> editionEnumerator;
  HRESULT result = parser->EnumEditions(editionEnumerator.Put());
  if (FAILED(result)) return result;
  if (!editionEnumerator) return E_POINTER;
  std::vector<hostkit::ComPtr<IEnumUnknown>> editions;
  result = CollectItems(editionEnumerator.Get(), IID_IEnumUnknown, &editions);
  if (FAILED(result)) return result;
  for (const hostkit::ComPtr<IEnumUnknown>& edition : editions) {
    std::vector<hostkit::ComPtr<IPropertyBag>> items;
    result = CollectItems(edition.Get(), IID_IPropertyBag, &items);
    if (FAILED(result)) return result;
    for (const hostkit::ComPtr<IPropertyBag>& item : items) {
      const std::optional<uint64_t> start = ReadNumber(item.Get(), "Start");
      const std::optional<std::string> title = ReadText(item.Get(), "Display.0.Name");
      // Both values are required: a chapter lacking its start or its title ends the read with
      // E_FAIL.
      if (!start || !title) return E_FAIL;
      chapters->push_back({*start, *title});
    }
  }
  return S_OK;
}

HRESULT ReadChapterArray(IMediaParser* parser, std::vector<ChapterInfo>* chapters) {
  hostkit::ComPtr<IChapterList> list = hostkit::QueryAs<IChapterList>(parser, IID_IChapterList);
  if (!list) return E_NOINTERFACE;
  const HostChapterArray* array = nullptr;
  const HRESULT result = list->GetChapterList(&array);
  if (FAILED(result)) return result;
  // The header is checked before any record is touched: the count must fit the capacity, and a
  // null item pointer is accepted only with a count of zero.
  if (!array || array->count > array->capacity || (array->count && !array->items)) return E_UNEXPECTED;
  for (uint64_t i = 0; i < array->count; ++i) {
    const HostChapterRecord& record = array->items[i];
    const HostTitleBytes* title = record.title;
    // Taken through UTF-16 as the enumerated titles are, so both compare equal.
    const std::string bytes = title ? std::string(reinterpret_cast<const char*>(title->Bytes()), title->length) : "";
    const std::u16string wide = hostkit::ToUtf16(bytes);
    // Record times are in units of 100 ns, so a start of 10,000,000 becomes 1,000,000,000 ns, one
    // second. A null title becomes an empty one.
    chapters->push_back({record.start * 100, hostkit::ToUtf8(wide.data(), wide.size())});
  }
  return S_OK;
}

std::vector<RedirectInfo> ReadRedirects(IPropertyBag* file) {
  std::vector<RedirectInfo> redirects;
  for (uint32_t i = 0;; ++i) {
    const std::string prefix = "Redirect." + std::to_string(i) + ".";
    std::optional<std::string> type = ReadText(file, prefix + "Type");
    std::optional<std::string> ref = ReadText(file, prefix + "Ref");
    // The first N lacking either key ends the list, so a gap hides later entries: with 0 and 2
    // present, only 0 is returned.
    if (!type || !ref) return redirects;
    redirects.push_back({std::move(*type), std::move(*ref)});
  }
}
