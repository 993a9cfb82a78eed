// VARIANT lifetime and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/oleauto.h"

namespace {

// A type that neither the conversion nor VariantClear accepts. Since clearing it fails, tests must
// not expect success when they clean up.
constexpr VARTYPE kUnknownType = 0x99;

// A VARIANT to build afresh for each use: a BSTR when text is set, else vt with
// the raw 64 value bits.
struct Source {
  VARTYPE vt;
  uint64_t bits;
  const WCHAR* text;
};

// The caller owns the result and has to clear it, because a text source allocates a new string
// each time.
VARIANT Build(const Source& source) {
  VARIANT value;
  VariantInit(&value);
  value.vt = source.vt;
  if (source.text) {
    value.bstrVal = SysAllocStringLen(source.text, static_cast<UINT>(std::char_traits<WCHAR>::length(source.text)));
  } else {
    // Fills all 64 bits whatever the type, so a narrow type has further bytes above its own. That
    // lets the table check that a conversion ignores them.
    value.ullVal = source.bits;
  }
  return value;
}

// The cast keeps the sign bits: -1 sets all 64 bits, and a narrower type then reads -1 from its
// low bytes.
Source Int(VARTYPE vt, int64_t value) { return {vt, static_cast<uint64_t>(value), nullptr}; }
Source Text(const WCHAR* text) { return {VT_BSTR, 0, text}; }

// Puts type and value into one string, so a single comparison covers both and a failure reads
// clearly. Only the member that belongs to the type is read. String characters are cut to one
// byte, which is enough for the ASCII texts used here.
std::string Describe(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY:
      return "empty";
    case VT_NULL:
      return "null";
    case VT_BOOL:
      return "bool " + std::to_string(value.boolVal);
    case VT_I1:
      // to_string takes the byte as an int, so it prints a number and not a character.
      return "i1 " + std::to_string(value.cVal);
    case VT_UI1:
      return "ui1 " + std::to_string(value.bVal);
    case VT_I2:
      return "i2 " + std::to_string(value.iVal);
    case VT_UI2:
      return "ui2 " + std::to_string(value.uiVal);
    case VT_I4:
      return "i4 " + std::to_string(value.lVal);
    case VT_INT:
      return "int " + std::to_string(value.intVal);
    case VT_UI4:
      return "ui4 " + std::to_string(value.ulVal);
    case VT_UINT:
      return "uint " + std::to_string(value.uintVal);
    case VT_I8:
      return "i8 " + std::to_string(value.llVal);
    case VT_UI8:
      return "ui8 " + std::to_string(value.ullVal);
    case VT_BSTR: {
      std::string text = "bstr \"";
      for (UINT i = 0; i < SysStringLen(value.bstrVal); ++i) text += static_cast<char>(value.bstrVal[i]);
      return text + "\"";
    }
    default:
      // Arrays and unknown types show only their number, so comparing two descriptions says
      // nothing about their contents.
      return "vt " + std::to_string(value.vt);
  }
}

// In rows that fail, expected is not used; the test compares with the description taken before the
// call.
struct ChangeCase {
  Source source;
  VARTYPE target;
  HRESULT result;
  const char* expected;  // after a failure the VARIANT keeps its value
};

// True is -1 because VARIANT_TRUE has all 16 bits set. For 0x123480FF as VT_I2 only 0x80FF counts:
// 33023 - 65536 = -32513. The limits are tested on both sides: 4294967296 is 2^32, one more than
// VT_UI4 holds, and -129 is one below VT_I1. The expression with ~ and the shifts sets all 64
// bits, which is too large for VT_I8. A digit string too long for 64 bits still counts as true for
// VT_BOOL, where only being non-zero matters, but overflows VT_UI8.
const std::vector<ChangeCase> kInPlaceCases = {
    // To VT_BOOL: any non-zero number is true.
    {Int(VT_I4, 1), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_I4, 0), VT_BOOL, S_OK, "bool 0"},
    {Int(VT_I4, -7), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_I1, -1), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_UI1, 200), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_I2, 0), VT_BOOL, S_OK, "bool 0"},
    {Int(VT_UI2, 1), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_UI4, 0x80000000), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_I8, int64_t{1} << 40), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_UI8, 0), VT_BOOL, S_OK, "bool 0"},
    {Int(VT_INT, 3), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_UINT, 0), VT_BOOL, S_OK, "bool 0"},
    // Only the bytes of the type's own width count.
    {{VT_I4, 0xFFFFFFFF00000000, nullptr}, VT_BOOL, S_OK, "bool 0"},
    {{VT_I2, 0x123480FF, nullptr}, VT_I8, S_OK, "i8 -32513"},
    {Int(VT_EMPTY, 0), VT_BOOL, S_OK, "bool 0"},
    {Int(VT_BOOL, VARIANT_TRUE), VT_BOOL, S_OK, "bool -1"},
    {Int(VT_BOOL, VARIANT_FALSE), VT_BOOL, S_OK, "bool 0"},
    {Text(WIDE("true")), VT_BOOL, S_OK, "bool -1"},
    {Text(WIDE("FALSE")), VT_BOOL, S_OK, "bool 0"},
    {Text(WIDE("True")), VT_BOOL, S_OK, "bool -1"},
    {Text(WIDE(" 1 ")), VT_BOOL, S_OK, "bool -1"},
    {Text(WIDE("0")), VT_BOOL, S_OK, "bool 0"},
    {Text(WIDE("-3")), VT_BOOL, S_OK, "bool -1"},
    {Text(WIDE("99999999999999999999999")), VT_BOOL, S_OK, "bool -1"},
    {Text(WIDE("yes")), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
    {Text(WIDE("")), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
    {Text(WIDE("1x")), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
    {Int(VT_NULL, 0), VT_BOOL, DISP_E_TYPEMISMATCH, ""},
    {Int(kUnknownType, 1), VT_BOOL, DISP_E_BADVARTYPE, ""},
    {Int(VT_I4, 1), kUnknownType, DISP_E_BADVARTYPE, ""},
    // Between the integer types, within range.
    {Text(WIDE("-12")), VT_I4, S_OK, "i4 -12"},
    {Int(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, "i4 -1"},
    {Int(VT_UI1, 255), VT_I4, S_OK, "i4 255"},
    {Int(VT_I4, -1), VT_I8, S_OK, "i8 -1"},
    {Int(VT_I8, -128), VT_I1, S_OK, "i1 -128"},
    {Int(VT_I8, 4000000000), VT_UI4, S_OK, "ui4 4000000000"},
    {Int(VT_I8, 4294967296), VT_UI4, DISP_E_OVERFLOW, ""},
    {Text(WIDE("18446744073709551615")), VT_UI8, S_OK, "ui8 18446744073709551615"},
    {Int(VT_UI4, 0xFFFFFFFF), VT_I4, DISP_E_OVERFLOW, ""},
    {Int(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, ""},
    {Int(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, ""},
    {Int(VT_I8, -129), VT_I1, DISP_E_OVERFLOW, ""},
    {Int(VT_UI8, ~uint64_t{0} >> 1 | uint64_t{1} << 63), VT_I8, DISP_E_OVERFLOW, ""},
    {Text(WIDE("18446744073709551616")), VT_UI8, DISP_E_OVERFLOW, ""},
    {Text(WIDE("true")), VT_I4, DISP_E_TYPEMISMATCH, ""},
    // To VT_BSTR.
    {Int(VT_I4, -42), VT_BSTR, S_OK, "bstr \"-42\""},
    {Int(VT_UI8, ~uint64_t{0}), VT_BSTR, S_OK, "bstr \"18446744073709551615\""},
    {Int(VT_BOOL, VARIANT_TRUE), VT_BSTR, S_OK, "bstr \"-1\""},
    {Int(VT_EMPTY, 0), VT_BSTR, S_OK, "bstr \"\""},
    {Text(WIDE("kept")), VT_BSTR, S_OK, "bstr \"kept\""},
    // Types without a conversion.
    {Int(VT_I4, 1), VT_NULL, DISP_E_TYPEMISMATCH, ""},
    {Int(VT_I4, 1), VT_EMPTY, DISP_E_TYPEMISMATCH, ""},
    {Int(VT_I4, 1), VT_ARRAY | VT_UI1, DISP_E_TYPEMISMATCH, ""},
};

TEST(VariantChangeType, ConvertsInPlace) {
  for (const auto& c : kInPlaceCases) {
    VARIANT value = Build(c.source);
    // Taken before the call, because the conversion overwrites the value in place.
    const std::string before = Describe(value);
    SCOPED_TRACE(before + " to vt " + std::to_string(c.target));
    // Source and destination are the same VARIANT, so the old string may be freed only after it
    // has been read, and not at all when the conversion fails.
    EXPECT_EQ(VariantChangeType(&value, &value, 0, c.target), c.result);
    EXPECT_EQ(Describe(value), SUCCEEDED(c.result) ? c.expected : before);
    // Clearing the unknown type would return DISP_E_BADVARTYPE; it owns nothing, so it is left
    // out.
    if (value.vt != kUnknownType) {
      EXPECT_EQ(VariantClear(&value), S_OK);
    }
  }
}

TEST(VariantChangeType, IntoAnotherVariantReplacesItsValueAndKeepsTheSource) {
  VARIANT source = Build(Text(WIDE("42")));
  // Starts with a string of its own, which the first conversion has to free when it stores the
  // number.
  VARIANT destination = Build(Text(WIDE("old")));
  ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_UI4), S_OK);
  EXPECT_EQ(Describe(destination), "ui4 42");
  EXPECT_EQ(Describe(source), "bstr \"42\"");
  ASSERT_EQ(VariantChangeType(&destination, &source, 0, VT_BSTR), S_OK);
  // Even without a change of type the destination gets its own string. Sharing one would free it
  // twice when both are cleared below.
  EXPECT_NE(destination.bstrVal, source.bstrVal);
  EXPECT_EQ(Describe(destination), "bstr \"42\"");
  VariantClear(&source);
  VariantClear(&destination);
}

TEST(VariantChangeType, AlphaBoolGivesWords) {
  VARIANT value = Build(Int(VT_BOOL, VARIANT_FALSE));
  // The flag asks for words; without it the table above expects a number, such as "-1" for true.
  ASSERT_EQ(VariantChangeType(&value, &value, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(value), "bstr \"False\"");
  VariantClear(&value);
}

TEST(VariantChangeType, ArrayCannotBecomeAScalar) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAYBOUND bound = {1, 0};
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreate(VT_UI1, 1, &bound);
  EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_BOOL), DISP_E_TYPEMISMATCH);
  // The failed conversion in place must leave the array attached, or the clear below could not
  // free it.
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(VariantClear(&value), S_OK);
}

// The sanitizer build reports the string or array if clearing leaks it.
TEST(VariantClear, FreesTheStringAndLeavesEmpty) {
  VARIANT value = Build(Text(WIDE("text")));
  EXPECT_EQ(VariantClear(&value), S_OK);
  // Clearing resets the type as well, so a second clear would find nothing left to free.
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST(VariantClear, DestroysTheArray) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAYBOUND bound = {16, 0};
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreate(VT_UI1, 1, &bound);
  // A null array would make the test pass without having anything to destroy.
  ASSERT_NE(value.parray, nullptr);
  EXPECT_EQ(VariantClear(&value), S_OK);
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST(VariantClear, KeepsALockedArray) {
  VARIANT value;
  VariantInit(&value);
  SAFEARRAYBOUND bound = {4, 0};
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = SafeArrayCreate(VT_UI1, 1, &bound);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(value.parray, &data), S_OK);
  // The lock makes the clear fail, and the VARIANT keeps its type and its array. Had it become
  // empty, the array could no longer be reached to unlock and free it.
  EXPECT_EQ(VariantClear(&value), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  EXPECT_EQ(SafeArrayUnaccessData(value.parray), S_OK);
  EXPECT_EQ(VariantClear(&value), S_OK);
}

TEST(VariantClear, RefusesAnUnknownType) {
  VARIANT value;
  VariantInit(&value);
  value.vt = kUnknownType;
  EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE);
  // The type stays as it was instead of being reset to VT_EMPTY, so the caller can still see what
  // was refused.
  EXPECT_EQ(value.vt, kUnknownType);
}

TEST(VariantCopy, CopiesStringsAndArraysDeeply) {
  VARIANT text = Build(Text(WIDE("copy me")));
  // Must be initialised first, because VariantCopy clears the destination before it fills it, and
  // random bytes could pass for a string to free.
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
  EXPECT_NE(copy.bstrVal, text.bstrVal);
  EXPECT_EQ(Describe(copy), "bstr \"copy me\"");

  VARIANT bytes;
  VariantInit(&bytes);
  SAFEARRAYBOUND bound = {2, 0};
  bytes.vt = VT_ARRAY | VT_UI1;
  bytes.parray = SafeArrayCreate(VT_UI1, 1, &bound);
  std::memcpy(bytes.parray->pvData, "xy", 2);
  ASSERT_EQ(VariantCopy(&copy, &bytes), S_OK);  // frees the string copy it held
  ASSERT_EQ(copy.vt, VT_ARRAY | VT_UI1);
  // A new array with equal bytes, so each of the three VARIANTs below can be cleared on its own.
  EXPECT_NE(copy.parray, bytes.parray);
  EXPECT_EQ(std::memcmp(copy.parray->pvData, "xy", 2), 0);
  VariantClear(&text);
  VariantClear(&bytes);
  VariantClear(&copy);
}

}  // namespace
