// VARIANT lifetime, copying and the conversions the system asks for: between
// the integer types, VT_BOOL and VT_BSTR.
#include <cstring>
#include <limits>
#include <string>

#include "platform/oleauto.h"

namespace {

// A new type must be listed here before VariantClear, VariantCopy and VariantChangeType accept it.
// An integer type also needs a width in ShapeOf, or its conversions fail with DISP_E_TYPEMISMATCH.
bool IsScalarType(VARTYPE type) {
  switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool IsArrayType(VARTYPE type) { return (type & VT_ARRAY) != 0; }

bool IsKnownType(VARTYPE type) {
  if (!IsArrayType(type)) return IsScalarType(type);
  // Only the array flag is removed, so any other flag bit stays in the element type and makes it
  // unknown. VT_ARRAY on its own leaves VT_EMPTY, which is no element type.
  const VARTYPE element = type & ~VT_ARRAY;
  return element != VT_EMPTY && element != VT_NULL && IsScalarType(element);
}

// An integer value of any of the VARIANT integer types.
struct Integer {
  // Sign and magnitude together cover both INT64_MIN and UINT64_MAX, which no single 64-bit type
  // can hold.
  bool negative;
  uint64_t magnitude;
};

Integer FromSigned(int64_t value) {
  if (value >= 0) return {false, static_cast<uint64_t>(value)};
  // The subtraction is unsigned because negating INT64_MIN as a signed value would overflow; here
  // it gives 2^63.
  return {true, 0 - static_cast<uint64_t>(value)};
}

Integer FromUnsigned(uint64_t value) { return {false, value}; }

bool IsSpace(WCHAR unit) { return unit == ' ' || unit == '\t'; }

// Parses optional blanks, an optional sign, decimal digits and optional blanks.
HRESULT ParseInteger(BSTR text, Integer* value) {
  const WCHAR* position = text;
  // The length comes from the BSTR prefix, so a zero unit inside the text is read as a character
  // and rejected as a non-digit.
  const WCHAR* end = text + SysStringLen(text);
  while (position < end && IsSpace(*position)) ++position;
  while (end > position && IsSpace(end[-1])) --end;
  value->negative = position < end && *position == '-';
  if (position < end && (*position == '-' || *position == '+')) ++position;
  // Text that is blank or only a sign is no number. On this return the magnitude has not been set.
  if (position == end) return DISP_E_TYPEMISMATCH;
  value->magnitude = 0;
  bool overflow = false;
  for (; position < end; ++position) {
    if (*position < '0' || *position > '9') return DISP_E_TYPEMISMATCH;
    const uint64_t digit = *position - '0';
    // Tests before multiplying whether magnitude * 10 + digit would pass the 64-bit maximum. The
    // scan still goes on, so a later non-digit gives DISP_E_TYPEMISMATCH rather than
    // DISP_E_OVERFLOW.
    if (value->magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    value->magnitude = value->magnitude * 10 + digit;
  }
  // Zero has one form: "-0" reads as a plain 0.
  if (value->magnitude == 0) value->negative = false;
  return overflow ? DISP_E_OVERFLOW : S_OK;
}

// Bit width and signedness of the integer types; 0 bits for other types.
struct IntegerShape {
  unsigned bits;
  bool isSigned;
};

IntegerShape ShapeOf(VARTYPE type) {
  switch (type) {
    case VT_I1:
      return {8, true};
    case VT_UI1:
      return {8, false};
    case VT_I2:
      return {16, true};
    case VT_UI2:
      return {16, false};
    case VT_I4:
    case VT_INT:
      return {32, true};
    case VT_UI4:
    case VT_UINT:
      return {32, false};
    case VT_I8:
      return {64, true};
    case VT_UI8:
      return {64, false};
    default:
      return {0, false};
  }
}

// The value bits of an integer of the given width, from the 8 value bytes of
// which only the low ones belong to narrower types.
uint64_t LowBits(const VARIANT& value, unsigned bits) {
  uint64_t raw;
  std::memcpy(&raw, &value.llVal, sizeof(raw));
  // The bytes above a narrow value may hold anything, so they are masked off: for 8 bits the mask
  // is 0xFF. The full width is handled apart because shifting a 64-bit value by 64 is undefined.
  return bits == 64 ? raw : raw & ((uint64_t{1} << bits) - 1);
}

// Brings every convertible source to one form, so that each target type needs only one conversion.
// VT_EMPTY counts as 0, and VARIANT_TRUE as -1 because that is its stored value.
HRESULT ReadInteger(const VARIANT& source, Integer* value) {
  if (source.vt == VT_EMPTY) {
    *value = FromUnsigned(0);
    return S_OK;
  }
  if (source.vt == VT_BSTR) return ParseInteger(source.bstrVal, value);
  if (source.vt == VT_BOOL) {
    *value = FromSigned(source.boolVal);
    return S_OK;
  }
  const IntegerShape shape = ShapeOf(source.vt);
  if (shape.bits == 0) return DISP_E_TYPEMISMATCH;
  const uint64_t bits = LowBits(source, shape.bits);
  const uint64_t signBit = uint64_t{1} << (shape.bits - 1);
  // All bits of the width, built from the sign bit so that no shift by 64 is needed. For the 8-bit
  // value 0x80, the inverted bits under the mask are 0x7F, and adding 1 gives the magnitude 128.
  const uint64_t mask = signBit | (signBit - 1);
  if (shape.isSigned && (bits & signBit)) {
    // Negating a two's complement value of this width gives its magnitude.
    *value = {true, ((~bits) & mask) + 1};
    return S_OK;
  }
  *value = FromUnsigned(bits);
  return S_OK;
}

// Stores value as an integer of the given shape, or reports that it does not fit.
HRESULT StoreInteger(Integer value, VARTYPE type, VARIANT* result) {
  // The type must be an integer type: a width of 0 would make the shifts below undefined. Convert
  // checks this before calling.
  const IntegerShape shape = ShapeOf(type);
  const uint64_t positiveLimit = shape.isSigned ? (uint64_t{1} << (shape.bits - 1)) - 1
                                 : shape.bits == 64 ? std::numeric_limits<uint64_t>::max()
                                                    : (uint64_t{1} << shape.bits) - 1;
  // A signed type reaches one further below zero than above it: 8 bits allow 127 and -128. An
  // unsigned type has a negative limit of 0, so it takes no value below zero.
  const uint64_t negativeLimit = shape.isSigned ? uint64_t{1} << (shape.bits - 1) : 0;
  if (value.magnitude > (value.negative ? negativeLimit : positiveLimit)) return DISP_E_OVERFLOW;
  // Unsigned subtraction yields the two's complement pattern, and the casts below keep its low
  // bits: -5 as VT_I2 is stored as 0xFFFB.
  const uint64_t bits = value.negative ? 0 - value.magnitude : value.magnitude;
  result->vt = type;
  switch (shape.bits) {
    case 8:
      result->bVal = static_cast<uint8_t>(bits);
      break;
    case 16:
      result->uiVal = static_cast<uint16_t>(bits);
      break;
    case 32:
      result->ulVal = static_cast<uint32_t>(bits);
      break;
    default:
      result->ullVal = bits;
      break;
  }
  return S_OK;
}

// Only the text is folded to lower case, so the word must be given in lower case. Blanks are not
// skipped, unlike in ParseInteger.
bool EqualsIgnoringAsciiCase(BSTR text, const char* word) {
  const UINT length = SysStringLen(text);
  if (length != std::strlen(word)) return false;
  for (UINT i = 0; i < length; ++i) {
    WCHAR unit = text[i];
    if (unit >= 'A' && unit <= 'Z') unit = static_cast<WCHAR>(unit - 'A' + 'a');
    if (unit != static_cast<unsigned char>(word[i])) return false;
  }
  return true;
}

HRESULT ConvertToBool(const VARIANT& source, VARIANT* result) {
  result->vt = VT_BOOL;
  // The words are tried before the number, since ParseInteger would reject them. Other text must
  // be numeric: "2" gives VARIANT_TRUE and "yes" gives DISP_E_TYPEMISMATCH.
  if (source.vt == VT_BSTR && EqualsIgnoringAsciiCase(source.bstrVal, "true")) {
    result->boolVal = VARIANT_TRUE;
    return S_OK;
  }
  if (source.vt == VT_BSTR && EqualsIgnoringAsciiCase(source.bstrVal, "false")) {
    result->boolVal = VARIANT_FALSE;
    return S_OK;
  }
  Integer value;
  const HRESULT hr = ReadInteger(source, &value);
  // A number too large for 64 bits is still not zero.
  if (FAILED(hr) && hr != DISP_E_OVERFLOW) return hr;
  result->boolVal = value.magnitude != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StoreText(const std::string& text, VARIANT* result) {
  std::u16string wide(text.begin(), text.end());  // the text is ASCII
  result->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (!result->bstrVal) return E_OUTOFMEMORY;
  // The type is set only once the string exists, so a failed allocation never leaves a VT_BSTR
  // result. The result then owns the string.
  result->vt = VT_BSTR;
  return S_OK;
}

HRESULT ConvertToText(const VARIANT& source, uint16_t flags, VARIANT* result) {
  // Without VARIANT_ALPHABOOL a boolean is written as its number, so VARIANT_TRUE becomes "-1".
  if (source.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL))
    return StoreText(source.boolVal ? "True" : "False", result);
  if (source.vt == VT_EMPTY) return StoreText("", result);
  Integer value;
  const HRESULT hr = ReadInteger(source, &value);
  if (FAILED(hr)) return hr;
  return StoreText((value.negative ? "-" : "") + std::to_string(value.magnitude), result);
}

HRESULT Convert(const VARIANT& source, uint16_t flags, VARTYPE type, VARIANT* result) {
  // VariantCopy clears its destination first, so the result must already be initialised.
  if (source.vt == type) return VariantCopy(result, &source);
  if (source.vt == VT_NULL || IsArrayType(source.vt) || IsArrayType(type)) return DISP_E_TYPEMISMATCH;
  if (type == VT_BOOL) return ConvertToBool(source, result);
  if (type == VT_BSTR) return ConvertToText(source, flags, result);
  // Turns away VT_EMPTY and VT_NULL as targets, and guarantees StoreInteger a width above 0.
  if (ShapeOf(type).bits == 0) return DISP_E_TYPEMISMATCH;
  Integer value;
  const HRESULT hr = ReadInteger(source, &value);
  if (FAILED(hr)) return hr;
  return StoreInteger(value, type, result);
}

}  // namespace

PLATFORM_API void VariantInit(VARIANT* value) {
  // Zeroing makes the type VT_EMPTY. Nothing is freed, so a value that owns a string or array must
  // go through VariantClear instead.
  if (value) std::memset(value, 0, sizeof(VARIANT));
}

PLATFORM_API HRESULT VariantClear(VARIANT* value) {
  if (!value) return E_INVALIDARG;
  if (!IsKnownType(value->vt)) return DISP_E_BADVARTYPE;
  if (IsArrayType(value->vt)) {
    const HRESULT hr = SafeArrayDestroy(value->parray);
    // Returning before the reset keeps the type and pointer, so the caller still holds the array
    // that could not be destroyed.
    if (FAILED(hr)) return hr;
  } else if (value->vt == VT_BSTR) {
    SysFreeString(value->bstrVal);
  }
  VariantInit(value);
  return S_OK;
}

PLATFORM_API HRESULT VariantCopy(VARIANT* destination, const VARIANT* source) {
  if (!destination || !source) return E_INVALIDARG;
  if (!IsKnownType(source->vt)) return DISP_E_BADVARTYPE;
  if (destination == source) return S_OK;
  // The copy is completed before the destination is cleared, so running out of memory leaves the
  // destination unchanged. A null BSTR stays null.
  VARIANT copy = *source;
  if (IsArrayType(source->vt)) {
    const HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (source->vt == VT_BSTR && source->bstrVal) {
    copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
    if (!copy.bstrVal) return E_OUTOFMEMORY;
  }
  // The destination must hold a valid VARIANT, since its old value is freed here. If that fails,
  // the new copy has no owner and is freed as well.
  const HRESULT hr = VariantClear(destination);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *destination = copy;
  return S_OK;
}

PLATFORM_API HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, uint16_t flags,
                                       VARTYPE type) {
  if (!destination || !source) return E_INVALIDARG;
  if (!IsKnownType(source->vt) || !IsKnownType(type)) return DISP_E_BADVARTYPE;
  // Needed before the general path, which would otherwise copy the value only to replace it with
  // its own duplicate.
  if (destination == source && source->vt == type) return S_OK;
  // The result is built aside so that a failure leaves the destination as it was,
  // and an in-place conversion still reads the whole source.
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = Convert(*source, flags, type, &result);
  if (FAILED(hr)) return hr;
  // The source is not read after this point, as it may be the very value being cleared.
  hr = VariantClear(destination);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *destination = result;
  return S_OK;
}
