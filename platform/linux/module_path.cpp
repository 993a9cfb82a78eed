// The path of the module (shared library or program) holding an address.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <cstring>

#include "platform/linux/module_resources.h"

PLATFORM_API size_t GetModulePathOf(const void* address, char* path, size_t size) {
  Dl_info info;
  link_map* map = nullptr;
  if (!path || !dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || !map) return 0;
  char found[PATH_MAX];
  // The main program's entry has no name; its path is that of the running
  // executable. A module loaded by a relative name is found from the current folder.
  const char* name = map->l_name && map->l_name[0] ? map->l_name : "/proc/self/exe";
  if (!realpath(name, found)) return 0;
  const size_t length = std::strlen(found);
  if (length >= size) return 0;
  std::memcpy(path, found, length + 1);
  return length;
}
