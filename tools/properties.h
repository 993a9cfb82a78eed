// Reading and writing property-bag values as the host shows them: numbers
// (VT_UI4, VT_UI8), text (VT_BSTR, as UTF-8) and byte arrays (VT_UI1 arrays).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com_base.h"

struct PropertyValue {
  enum class Kind { Number, Text, Bytes };
  Kind kind = Kind::Number;
  uint64_t number = 0;
  std::string text;
  std::vector<uint8_t> bytes;
};

// The result of the bag's Read; a value of a type the host does not show
// gives DISP_E_BADVARTYPE.
HRESULT ReadProperty(IPropertyBag* bag, std::string_view key, PropertyValue* value);
std::optional<uint64_t> ReadNumber(IPropertyBag* bag, std::string_view key);
std::optional<std::string> ReadText(IPropertyBag* bag, std::string_view key);

// Writes a VT_BOOL setting.
HRESULT WriteBoolSetting(IPropertyBag* bag, std::string_view key, bool value);
