// The COM support layer's module parts: the class factory over a creator,
// the resource table, the module path and registry scripts.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "hostkit/com_ptr.h"
#include "platform/com_support.h"
#include "platform/linux/module_resources.h"
#include "tests/support/clean_registry.h"
#include "tests/support/test_text.h"

namespace {

using hostkit::ComPtr;
using mp4test::Utf16FromUtf8;
using mp4test::Utf8FromUtf16;

// ---- Class factory

struct CreatorCall {
  int calls = 0;
  IUnknown* outer = nullptr;
  IID iid{};
};
// The factory template takes plain functions, which have nowhere to keep state, so the records are
// global.
CreatorCall g_creator;
int g_locks = 0;

HRESULT RecordingCreator(IUnknown* outer, REFIID iid, void** object) {
  ++g_creator.calls;
  g_creator.outer = outer;
  g_creator.iid = iid;
  *object = nullptr;
  return E_NOINTERFACE;
}
void CountLock() { ++g_locks; }
void CountUnlock() { --g_locks; }

using TestFactory = ComClassFactory<RecordingCreator, CountLock, CountUnlock>;

class ClassFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The globals outlive each test, so counts from an earlier one would spoil the checks.
    g_creator = CreatorCall();
    g_locks = 0;
    ASSERT_EQ(CreateComObject<TestFactory>(nullptr, IID_IClassFactory, reinterpret_cast<void**>(factory_.Put())),
              S_OK);
  }
  ComPtr<IClassFactory> factory_;
};

TEST_F(ClassFactoryTest, AnOuterUnknownMayAskOnlyForIUnknown) {
  IUnknown* outer = reinterpret_cast<IUnknown*>(factory_.Get());  // never called: any pointer will do
  void* object = reinterpret_cast<void*>(1);
  // COM lets an aggregating caller ask only for IUnknown at creation. The factory refuses anything
  // else itself, clearing the out pointer without reaching the creator.
  EXPECT_EQ(factory_->CreateInstance(outer, IID_IPropertyBag, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(g_creator.calls, 0);

  // This combination is allowed, so outer and the interface id reach the creator unchanged and its
  // E_NOINTERFACE comes back.
  EXPECT_EQ(factory_->CreateInstance(outer, IID_IUnknown, &object), E_NOINTERFACE);
  EXPECT_EQ(g_creator.calls, 1);
  EXPECT_EQ(g_creator.outer, outer);
  EXPECT_TRUE(g_creator.iid == IID_IUnknown);

  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IPropertyBag, &object), E_NOINTERFACE);
  EXPECT_EQ(g_creator.calls, 2);
  EXPECT_EQ(g_creator.outer, nullptr);
  EXPECT_TRUE(g_creator.iid == IID_IPropertyBag);

  // A null out pointer is refused before the creator, which would write through it; the call count
  // stays at 2.
  EXPECT_EQ(factory_->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(g_creator.calls, 2);
}

TEST_F(ClassFactoryTest, LockServerHoldsTheModule) {
  // Locks add up, so two need two unlocks. The count of exactly 2 also shows that making the
  // factory took no lock.
  EXPECT_EQ(factory_->LockServer(1), S_OK);
  EXPECT_EQ(factory_->LockServer(1), S_OK);
  EXPECT_EQ(g_locks, 2);
  EXPECT_EQ(factory_->LockServer(0), S_OK);
  EXPECT_EQ(g_locks, 1);
  ComPtr<IUnknown> more;
  ASSERT_EQ(factory_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(more.Put())), S_OK);
  EXPECT_EQ(g_locks, 1);  // references are not locks
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory_->QueryInterface(IID_IEnumUnknown, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
}

// ---- Resource table and module path

constexpr char kScriptA[] = "a";
constexpr char kScriptB[] = "b";
// Id 102 appears in two languages, so type and id alone do not settle a lookup.
const ModuleResource kTable[] = {
    {"REGISTRY", 102, 1033, kScriptA, 1},
    {"REGISTRY", 102, 1031, kScriptB, 1},
    {"TYPELIB", 103, 1033, kScriptB, 1},
};

TEST(ModuleResources, FoundByTypeIdAndLanguage) {
  EXPECT_EQ(FindModuleResource(kTable, 3, "REGISTRY", 102, 1033), &kTable[0]);
  // The type name is matched without regard to case.
  EXPECT_EQ(FindModuleResource(kTable, 3, "registry", 102, 1031), &kTable[1]);
  // Another language is not replaced by one that exists: there is no fallback.
  EXPECT_EQ(FindModuleResource(kTable, 3, "REGISTRY", 102, 2057), nullptr);
  EXPECT_EQ(FindModuleResource(kTable, 3, "REGISTRY", 103, 1033), nullptr);
  EXPECT_EQ(FindModuleResource(kTable, 3, "TYPELIB", 102, 1033), nullptr);
  EXPECT_EQ(FindModuleResource(kTable, 2, "TYPELIB", 103, 1033), nullptr);  // beyond the count
}

TEST(ModulePath, NamesTheModuleHoldingTheAddress) {
  char program[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", program), nullptr);
  char path[PATH_MAX];
  // The table lies in the test program, so its path is the program's. The return value is the
  // length without the terminator.
  EXPECT_EQ(GetModulePathOf(kTable, path, sizeof path), std::string(program).size());
  EXPECT_STREQ(path, program);

  // The registry calls live in the platform library.
  ASSERT_GT(GetModulePathOf(reinterpret_cast<const void*>(&RegCloseKey), path, sizeof path), 0u);
  const std::string library = path;
  EXPECT_EQ(library.front(), '/');
  EXPECT_NE(library.find("libostrel_platform.so"), std::string::npos) << library;

  // Too small a buffer, and an address in no module.
  EXPECT_EQ(GetModulePathOf(kTable, path, std::string(program).size()), 0u);
  EXPECT_EQ(GetModulePathOf(reinterpret_cast<const void*>(16), path, sizeof path), 0u);
}

// ---- Registry scripts

// The REG_SZ value as text (without its terminator), or "<absent>".
std::string Value(HKEY root, const char* path, const char* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf16FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<absent>";
  // An empty name selects the key's default value.
  const std::u16string valueName = name ? Utf16FromUtf8(name) : u"";
  char16_t text[600] = {};
  // In bytes: the buffer's capacity going in, the stored size coming out. A value that does not
  // fit fails the query and reads as "<absent>" too.
  DWORD size = sizeof text;
  DWORD type = REG_NONE;
  const LSTATUS status = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return "<absent>";
  EXPECT_EQ(type, REG_SZ);
  EXPECT_TRUE(size >= 2 && text[size / 2 - 1] == 0) << "stored with its terminator";
  // The stored size counts the terminator: 12 bytes are 6 units, 5 of them text.
  return Utf8FromUtf16(std::u16string(text, size / 2 - 1));
}

bool Exists(HKEY root, const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf16FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void MakeKey(HKEY root, const char* path, const char* defaultValue = nullptr) {
  HKEY key = nullptr;
  // Missing parent keys are created on the way, so a nested path works in one call. Without a
  // default value the key exists but reads as "<absent>".
  ASSERT_EQ(RegCreateKeyExW(root, Utf16FromUtf8(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (defaultValue) {
    const std::u16string text = Utf16FromUtf8(defaultValue);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
  }
  RegCloseKey(key);
}

// The space shows that a module path is inserted whole.
constexpr char kModule[] = "/opt/some where/libthing.so";

// A class registration in the usual form, with a plain key, a forced one, a
// kept one and values of each kind.
constexpr char kClassScript[] = R"(
HKCR
{
	NoRemove CLSID
	{
		ForceRemove {11111111-2222-3333-4444-555555555555} = s 'A ''quoted'' name, 100%% sure'
		{
			ForceRemove Programmable
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Both'
			}
		}
	}
	'Plain Key' = s 'plain'
	{
		val Extra = s 'x'
		Child
	}
}
HKEY_LOCAL_MACHINE
{
	NoRemove Software
	{
		val Installed = s '%MODULE%'
	}
}
)";

constexpr char kClass[] = "CLSID\\{11111111-2222-3333-4444-555555555555}";

class RegistryScriptTest : public mp4test::CleanRegistryTest {
 protected:
  static HRESULT Process(const char* script, bool registering) {
    // The length passed leaves out the terminator, as it does for a script held as a resource.
    return ProcessRegistryScript(script, std::string(script).size(), kModule, registering);
  }
};

TEST_F(RegistryScriptTest, RegistrationWritesKeysAndValues) {
  ASSERT_EQ(Process(kClassScript, true), S_OK);
  // Inside quotes '' stands for one quote and %% for one percent sign.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, kClass), "A 'quoted' name, 100% sure");
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Programmable").c_str()));
  // The script gives this key no value, so it must exist without a default one.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Programmable").c_str()), "<absent>");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\InprocServer32").c_str()), kModule);
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\InprocServer32").c_str(), "ThreadingModel"), "Both");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Plain Key"), "plain");
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Plain Key", "Extra"), "x");
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "Plain Key\\Child"));
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software", "Installed"), kModule);
}

TEST_F(RegistryScriptTest, ForcedKeysAreReplacedWhole) {
  // Leftovers of an earlier registration: the first two lie beneath ForceRemove keys, the third
  // beneath a plain key.
  MakeKey(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Old").c_str());
  MakeKey(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Programmable\\Inside").c_str());
  MakeKey(HKEY_CLASSES_ROOT, "Plain Key\\Foreign", "kept");
  ASSERT_EQ(Process(kClassScript, true), S_OK);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Old").c_str()));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\Programmable\\Inside").c_str()));
  // A key that is not forced is only added to.
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Plain Key\\Foreign"), "kept");
}

TEST_F(RegistryScriptTest, UnregistrationRemovesAllButNoRemoveKeys) {
  MakeKey(HKEY_CLASSES_ROOT, "CLSID\\{OTHER}", "another class");
  ASSERT_EQ(Process(kClassScript, true), S_OK);
  // The script does not name this key, so it can only go if the forced key is deleted as a whole
  // tree.
  MakeKey(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\AddedLater").c_str());
  ASSERT_EQ(Process(kClassScript, false), S_OK);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClass));  // forced: gone with what was added beneath
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "CLSID\\{OTHER}"), "another class");
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Plain Key"));
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, "Software"));
  // NoRemove protects the key but not the value the script wrote into it.
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software", "Installed"), "<absent>");

  // Unregistering again finds nothing to remove, which is no failure.
  EXPECT_EQ(Process(kClassScript, false), S_OK);
}

TEST_F(RegistryScriptTest, APlainKeyHoldingForeignKeysStays) {
  ASSERT_EQ(Process(kClassScript, true), S_OK);
  MakeKey(HKEY_CLASSES_ROOT, "Plain Key\\Foreign");
  ASSERT_EQ(Process(kClassScript, false), S_OK);
  // A plain key is removed only when nothing foreign is left beneath it. The script's own Child
  // and Extra still go.
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "Plain Key\\Foreign"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Plain Key\\Child"));
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "Plain Key", "Extra"), "<absent>");
}

TEST_F(RegistryScriptTest, AFailedRegistrationRemovesWhatItWrote) {
  // The sixth value set is the last, "Installed" under HKLM.
  PlatformRegistryFailCall("RegSetValueExW", 5, ERROR_ACCESS_DENIED);
  // The values are set in script order: class name, InprocServer32, ThreadingModel, Plain Key,
  // Extra, Installed. The argument 5 lets five succeed. The rollback follows the rules of
  // unregistration, which is why CLSID stays behind.
  EXPECT_EQ(Process(kClassScript, true), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Plain Key"));
}

TEST_F(RegistryScriptTest, UnregistrationReportsTheFirstFailureAndGoesOn) {
  ASSERT_EQ(Process(kClassScript, true), S_OK);
  // The argument 0 makes the very first tree deletion fail, which is the one for the forced class
  // key. The class therefore stays, while the plain key and the value that follow are still
  // removed.
  PlatformRegistryFailCall("RegDeleteTreeW", 0, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Process(kClassScript, false), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, kClass));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "Plain Key"));
  EXPECT_EQ(Value(HKEY_LOCAL_MACHINE, "Software", "Installed"), "<absent>");
}

TEST_F(RegistryScriptTest, AScriptThatDoesNotParseTouchesNothing) {
  const char* const broken[] = {
      "HKCR { Key = s 'unterminated }",
      "HKCR { Key { }",                      // a brace left open
      "HKXX { Key }",                        // no such root
      "HKCR Key",                            // no block
      "HKCR { Key = s '%UNKNOWN%' }",        // no such replacement
      "HKCR { Key = s '50% off' }",          // a lone percent sign
      "HKCR { Key = d '5' }",                // only strings
      "HKCR { Key = s unquoted }",
      "HKCR { val Name = s 'at the root' }",  // values belong to keys
      "HKCR { ForceRemove { } }",            // no key name
      "HKCR { Key = }",
  };
  for (const char* script : broken) {
    SCOPED_TRACE(script);
    // A valid block goes first. If the script were carried out while being parsed, its key would
    // already exist when the error is met; its absence shows that parsing finishes before the
    // registry is touched.
    const std::string whole = std::string("HKCR { First = s 'written?' }\n") + script;
    EXPECT_EQ(ProcessRegistryScript(whole.c_str(), whole.size(), kModule, true), E_FAIL);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, "First"));
  }
  EXPECT_EQ(ProcessRegistryScript(nullptr, 0, kModule, true), E_POINTER);
}

TEST_F(RegistryScriptTest, FromTheModulesResourceWithItsPath) {
  // The size leaves out the zero that ends the literal.
  const ModuleResource table[] = {{"REGISTRY", 7, 1033, kClassScript, sizeof kClassScript - 1}};
  // The address picks the module whose path replaces %MODULE%; here that is the test program, not
  // kModule.
  const void* inThisProgram = kClassScript;
  // The table has id 7 but not 8, so the lookup fails before anything is written.
  EXPECT_EQ(UpdateRegistryFromResource(table, 1, 8, 1033, inThisProgram, true),
            HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClass));

  ASSERT_EQ(UpdateRegistryFromResource(table, 1, 7, 1033, inThisProgram, true), S_OK);
  char program[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", program), nullptr);
  EXPECT_EQ(Value(HKEY_CLASSES_ROOT, (std::string(kClass) + "\\InprocServer32").c_str()), program);
  ASSERT_EQ(UpdateRegistryFromResource(table, 1, 7, 1033, inThisProgram, false), S_OK);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, kClass));
}

}  // namespace
