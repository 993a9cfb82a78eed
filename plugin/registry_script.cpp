#include "plugin/registry_script.h"

#include "plugin/class_id.h"

namespace {

// The class key and "Programmable" are forced: registration replaces them
// whole, unregistration deletes them whole. CLSID itself is shared by every
// class on the system and is never removed.
constexpr char kRegistryScript[] =
    "HKCR\n"
    "{\n"
    "  NoRemove CLSID\n"
    "  {\n"
    "    ForceRemove " OSTREL_MP4_CLSID_TEXT " = s 'Ostrel MP4 Parser'\n"
    "    {\n"
    "      ForceRemove Programmable\n"
    "      InprocServer32 = s '%MODULE%'\n"
    "      {\n"
    "        val ThreadingModel = s 'Both'\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

}  // namespace

const ModuleResource kModuleResources[] = {
    {"REGISTRY", kRegistryScriptId, kRegistryScriptLanguage, kRegistryScript, sizeof kRegistryScript - 1},
};
const size_t kModuleResourceCount = sizeof kModuleResources / sizeof kModuleResources[0];
