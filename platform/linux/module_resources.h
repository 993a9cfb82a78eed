// The stand-in's module resources: a table that a module fills in place of
// the resource section of a Windows module, and its registry script applied
// with the module's own path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com_support.h"

// One entry of the resource table a module fills (type names compare without
// regard to letter case, as resource types do).
struct ModuleResource {
  const char* type;
  uint16_t id;
  uint16_t language;
  const void* data;
  size_t size;
};

constexpr LSTATUS ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The entry with that type, identifier and language, or null.
PLATFORM_API const ModuleResource* FindModuleResource(const ModuleResource* table, size_t count, const char* type,
                                                      uint16_t id, uint16_t language);

// The full path of the loaded module (shared library or program) that holds
// `address`, as UTF-8. Returns its length without the terminator, or 0 when
// the module is unknown or the path does not fit `size` with its terminator.
PLATFORM_API size_t GetModulePathOf(const void* address, char* path, size_t size);

// Finds the module's "REGISTRY" resource `id` in `language` and processes it
// with %MODULE% the path of the module holding `addressInModule`.
PLATFORM_API HRESULT UpdateRegistryFromResource(const ModuleResource* table, size_t count, uint16_t id,
                                                uint16_t language, const void* addressInModule,
                                                bool registering);
