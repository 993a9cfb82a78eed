/*
 * Moves values between the host's plain types and the VARIANTs of a property bag. ReadProperty
 * reads a VARIANT, has TakeValue copy it into a PropertyValue by its type tag, and then clears it.
 * ReadNumber and ReadText build on that and reduce failure or a wrong kind to nothing.
 */
#include "tools/properties.h"

#include <cstring>

#include "hostkit/utf_text.h"
#include "platform/oleauto.h"
#include "platform/wide_text.h"
#include "tools/text_util.h"

namespace {

HRESULT ReadByteArray(const SAFEARRAY* array, std::vector<uint8_t>* bytes) {
  // Only one-dimensional arrays of one-byte elements pass, which makes the element count of the
  // first bound equal to the byte count used below.
  if (!array || array->cDims != 1 || array->cbElements != 1) return DISP_E_BADVARTYPE;
  void* data = nullptr;
  const HRESULT access = SafeArrayAccessData(const_cast<SAFEARRAY*>(array), &data);
  if (FAILED(access)) return access;
  const auto* first = static_cast<const uint8_t*>(data);
  bytes->assign(first, first + array->rgsabound[0].cElements);
  // Each successful access locks the array and must be matched by this call, or the array could
  // not be destroyed later.
  SafeArrayUnaccessData(const_cast<SAFEARRAY*>(array));
  return S_OK;
}

// Sets the kind and the one member that belongs to it; the other members keep what they held.
HRESULT TakeValue(const VARIANT& variant, PropertyValue* value) {
  switch (variant.vt) {
    case VT_UI4:
      value->kind = PropertyValue::Kind::Number;
      value->number = variant.ulVal;
      return S_OK;
    case VT_UI8:
      value->kind = PropertyValue::Kind::Number;
      value->number = variant.ullVal;
      return S_OK;
    case VT_BSTR:
      value->kind = PropertyValue::Kind::Text;
      value->text = hostkit::BstrToUtf8(variant.bstrVal);
      return S_OK;
    case VT_ARRAY | VT_UI1:
      value->kind = PropertyValue::Kind::Bytes;
      return ReadByteArray(variant.parray, &value->bytes);
    default:
      return DISP_E_BADVARTYPE;
  }
}

}  // namespace

HRESULT ReadProperty(IPropertyBag* bag, std::string_view key, PropertyValue* value) {
  VARIANT variant;
  VariantInit(&variant);
  HRESULT result = bag->Read(AsWide(hostkit::ToUtf16(key).c_str()), &variant, nullptr);
  if (SUCCEEDED(result)) result = TakeValue(variant, value);
  // Clearing frees the string or array that the bag returned, so it must come after TakeValue has
  // copied it. It runs on failure too, where an untouched VARIANT is simply empty.
  VariantClear(&variant);
  return result;
}

std::optional<uint64_t> ReadNumber(IPropertyBag* bag, std::string_view key) {
  PropertyValue value;
  // The kind is checked as well, so a text such as "12" is not converted to a number.
  if (FAILED(ReadProperty(bag, key, &value)) || value.kind != PropertyValue::Kind::Number) return std::nullopt;
  return value.number;
}

std::optional<std::string> ReadText(IPropertyBag* bag, std::string_view key) {
  PropertyValue value;
  if (FAILED(ReadProperty(bag, key, &value)) || value.kind != PropertyValue::Kind::Text) return std::nullopt;
  return value.text;
}

HRESULT WriteBoolSetting(IPropertyBag* bag, std::string_view key, bool value) {
  VARIANT variant;
  VariantInit(&variant);
  variant.vt = VT_BOOL;
  // A VARIANT boolean uses VARIANT_TRUE, which is -1, and not the 1 of a C++ bool.
  variant.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  const HRESULT result = bag->Write(AsWide(hostkit::ToUtf16(key).c_str()), &variant);
  VariantClear(&variant);
  return result;
}
