// The registry script in the stand-in's resource table.
#include "platform/linux/module_resources.h"
#include "plugin/registry_script.h"
#include "plugin/registry_script_text.h"

namespace {

const ModuleResource kModuleResources[] = {
    {"REGISTRY", kRegistryScriptId, kRegistryScriptLanguage, kRegistryScript, sizeof kRegistryScript - 1},
};

}  // namespace

HRESULT UpdateRegistryFromModuleScript(bool registering) {
  // Any address inside this module names the module whose path is registered.
  return UpdateRegistryFromResource(kModuleResources, sizeof kModuleResources / sizeof kModuleResources[0],
                                    kRegistryScriptId, kRegistryScriptLanguage, kModuleResources, registering);
}
