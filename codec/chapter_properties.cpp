#include "codec/chapter_properties.h"

#include <string_view>

#include "codec/property_setters.h"
#include "platform/wide_text.h"

HRESULT ReadChapterProperty(const ChapterRecord* chapter, LPCWSTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  if (!chapter) return E_FAIL;
  const std::u16string_view key(AsUtf16(name));
  if (key == u"Start") {
    // Starts are stored in 100-ns units; those beyond what nanoseconds can
    // hold in 64 bits are given as the largest time.
    const uint64_t start = chapter->start;
    return SetPropertyUInt64(value, start > UINT64_MAX / 100 ? UINT64_MAX : start * 100);
  }
  if (key == u"Display.Count") return SetPropertyUInt32(value, 1);
  if (key == u"Display.0.Name") {
    static const uint8_t kEmpty = 0;
    const SharedBytesRef& title = chapter->title;
    return SetPropertyString(value, title.Get() ? title.Data() : &kEmpty, title.Length());
  }
  return E_INVALIDARG;
}
