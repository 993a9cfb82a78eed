/*
 * Answers the parser's property reads and writes by comparing the name, case and all, with a fixed
 * set of keys. Reads draw on the parsed movie, except "FileTime", which the byte source's own
 * property bag answers. Writes reach only the two flags in the settings. In both directions a name
 * that matches no key ends in E_INVALIDARG.
 */
#include "plugin/parser_properties.h"

#include <cstring>
#include <string_view>

#include "codec/property_setters.h"
#include "platform/oleauto.h"
#include "platform/wide_text.h"

namespace {

constexpr std::u16string_view kRedirectPrefix = u"Redirect.";

// Stored text handed out as UTF-8 up to its first zero byte.
HRESULT SetStoredText(VARIANT* value, const std::string& text) {
  const size_t length = std::strlen(text.c_str());
  return SetPropertyString(value, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(length));
}

// "<index>.Type" or "<index>.Ref", after the "Redirect." prefix. The index
// wraps as a 32-bit number, so no key reads outside the list.
HRESULT ReadRedirect(const Movie& movie, std::u16string_view key, VARIANT* value) {
  uint32_t index = 0;
  size_t digits = 0;
  // For "12.Ref" this leaves index 12 and digits 2, so the sub-key starts at position 3. An index
  // of 4294967297 wraps to 1 and reads the second redirect.
  for (; digits < key.size() && key[digits] >= u'0' && key[digits] <= u'9'; ++digits)
    index = index * 10u + static_cast<uint32_t>(key[digits] - u'0');
  // The size test comes before key[digits], which would otherwise be read past the end of a key
  // made of digits alone.
  if (digits == 0 || digits == key.size() || key[digits] != u'.') return E_INVALIDARG;
  if (index >= movie.redirects.Count()) return E_INVALIDARG;
  const std::u16string_view subKey = key.substr(digits + 1);
  const RedirectEntry& entry = movie.redirects[index];
  if (subKey == u"Type") return SetStoredText(value, entry.type);
  if (subKey == u"Ref") return SetStoredText(value, entry.ref);
  return E_INVALIDARG;
}

HRESULT ForwardToSource(IByteSource* source, LPCWSTR name, VARIANT* value, IErrorLog* errorLog) {
  if (!source) return E_NOINTERFACE;
  IPropertyBag* bag = nullptr;
  // A successful query hands over a counted reference, given back after the one Read.
  if (FAILED(source->QueryInterface(IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag) return E_NOINTERFACE;
  const HRESULT hr = bag->Read(name, value, errorLog);
  bag->Release();
  return hr;
}

// Converts the caller's VARIANT to VT_BOOL in place; the setting changes only
// when that works.
HRESULT WriteFlag(bool& setting, VARIANT* value) {
  const HRESULT hr = VariantChangeType(value, value, 0, VT_BOOL);
  if (FAILED(hr)) return hr;
  // VARIANT_TRUE is -1, not 1, so the test is against zero.
  setting = value->boolVal != 0;
  return S_OK;
}

}  // namespace

HRESULT ReadFileProperty(const Movie& movie, const OpenSettings& settings, IByteSource* source, LPCWSTR name,
                         VARIANT* value, IErrorLog* errorLog) {
  if (!name || !value) return E_POINTER;
  const std::u16string_view key(AsUtf16(name));
  if (key == u"Duration") return SetPropertyUInt64(value, movie.duration);
  // While seeks are avoided the key falls through to E_INVALIDARG, as "Title" does when the movie
  // has none.
  if (key == u"SegmentTop" && !settings.avoidSeeks) return SetPropertyUInt64(value, movie.scanPosition);
  if (key == u"FileTime") return ForwardToSource(source, name, value, errorLog);
  if (key == u"Title" && !movie.title.Empty())
    return SetPropertyString(value, movie.title.Data(), movie.title.Length());
  // substr cuts its count to the key's length, so a key shorter than the prefix just compares
  // unequal.
  if (key.substr(0, kRedirectPrefix.size()) == kRedirectPrefix)
    return ReadRedirect(movie, key.substr(kRedirectPrefix.size()), value);
  return E_INVALIDARG;
}

HRESULT WriteFileSetting(OpenSettings& settings, LPCWSTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  const std::u16string_view key(AsUtf16(name));
  if (key == u"AvoidSeeks") return WriteFlag(settings.avoidSeeks, value);
  if (key == u"Extensions") return WriteFlag(settings.extensions, value);
  return E_INVALIDARG;
}
