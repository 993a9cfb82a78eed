// The module's resource table, and its registry script applied with the
// path of the module that holds it.
#include "platform/linux/module_resources.h"

#include <limits.h>
#include <strings.h>

// Looks up entries in a module's resource table by linear search and feeds the matching registry
// script to the script processor. The first entry that matches in type, identifier and language
// wins, and the pointer returned points into the caller's table, so it lives only as long as that
// table.
PLATFORM_API const ModuleResource* FindModuleResource(const ModuleResource* table, size_t count, const char* type,
                                                      uint16_t id, uint16_t language) {
  if (!table || !type) return nullptr;
  for (size_t i = 0; i < count; ++i) {
    const ModuleResource& entry = table[i];
    if (entry.id == id && entry.language == language && strcasecmp(entry.type, type) == 0) return &entry;
  }
  return nullptr;
}

PLATFORM_API HRESULT UpdateRegistryFromResource(const ModuleResource* table, size_t count, uint16_t id,
                                                uint16_t language, const void* addressInModule,
                                                bool registering) {
  const ModuleResource* script = FindModuleResource(table, count, "REGISTRY", id, language);
  // A missing script is reported before the module path is looked up.
  if (!script) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  char path[PATH_MAX];
  if (!GetModulePathOf(addressInModule, path, sizeof path)) return E_FAIL;
  // The script is passed with its size.
  return ProcessRegistryScript(static_cast<const char*>(script->data), script->size, path, registering);
}
