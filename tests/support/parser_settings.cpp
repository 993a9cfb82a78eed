/*
 * Wraps a flag in a VT_BOOL VARIANT and passes it to the bag's Write.
 */
#include "tests/support/parser_settings.h"

namespace mp4test {

HRESULT WriteBoolSetting(IPropertyBag* bag, const WCHAR* name, bool on) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  value.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
  return bag->Write(name, &value);
}

}  // namespace mp4test
