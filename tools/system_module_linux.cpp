#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "tools/system_module.h"

const char kPluginFileName[] = "libostrel_mp4.so";

std::string PathBesideProgram(const std::string& fileName) {
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return fileName;
  const std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + fileName;
}

void* LoadSystemModule(const std::string& path, std::string* error) {
  // A bare file name names a file here, not a library to look for on the search path.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = dlerror();
  return handle;
}

void* FindModuleExport(void* module, const char* name) { return dlsym(module, name); }
