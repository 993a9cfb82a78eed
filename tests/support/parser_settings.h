// The parser's settings ("Extensions", "AvoidSeeks") as a host writes them:
// VT_BOOL values through the parser's property bag.
#pragma once

#include "host/host_interfaces.h"
#include "platform/oleauto.h"

namespace mp4test {

// Writes `on` as the VT_BOOL setting `name`; the bag's answer.
HRESULT WriteBoolSetting(IPropertyBag* bag, const WCHAR* name, bool on);

}  // namespace mp4test
