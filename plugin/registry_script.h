// The module's resources: its one registry script, which registers the parser
// class under HKEY_CLASSES_ROOT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com_support.h"

constexpr uint16_t kRegistryScriptId = 102;
constexpr uint16_t kRegistryScriptLanguage = 1033;  // English (United States)

extern const ModuleResource kModuleResources[];
extern const size_t kModuleResourceCount;
