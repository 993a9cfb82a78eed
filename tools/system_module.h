// Loading the plug-in module through the system's loader (dlopen on Linux,
// LoadLibraryW on Windows).
#pragma once

#include <string>

// The path of `fileName` in the folder of this executable.
std::string PathBesideProgram(const std::string& fileName);
// The plug-in module's file name on this system.
extern const char kPluginFileName[];
// Loads the module at `path` (UTF-8); on failure returns null and sets `error`.
// The module is never unloaded: the process ends soon after.
void* LoadSystemModule(const std::string& path, std::string* error);
// The address of an export, or null.
void* FindModuleExport(void* module, const char* name);
