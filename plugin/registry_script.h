// The module's registry script (ostrel_mp4.rgs), which registers the parser
// class under HKEY_CLASSES_ROOT. It is the module's one "REGISTRY" resource:
// in the resource section on Windows, in a resource table elsewhere.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

constexpr uint16_t kRegistryScriptId = 102;
constexpr uint16_t kRegistryScriptLanguage = 1033;  // English (United States)

// Applies the module's registry script with %MODULE% the module's own path.
HRESULT UpdateRegistryFromModuleScript(bool registering);

#if defined(_WIN32)
// The module's handle, as DllMain receives it; the resource and the path are
// found through it.
void KeepModuleInstance(HINSTANCE instance);
#endif
