// The module as Windows sees it: regsvr32 registers and unregisters it, and
// a COM client that knows only the class id gets the parser through
// CoCreateInstance.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host/host_interfaces.h"
#include "plugin/class_id.h"
#include "tests/windows/system_registry.h"

namespace {

using namespace windowstest;

// Runs regsvr32 silently on the module; its exit code, or -1 when it cannot start.
long RunRegsvr32(const wchar_t* switches) {
  std::wstring command = L"regsvr32.exe /s " + std::wstring(switches) + L" \"" + ModulePath() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<long>(code);
}

class ModuleRegistration : public ::testing::Test {
 protected:
  void TearDown() override { RunRegsvr32(L"/u"); }
};

TEST_F(ModuleRegistration, Regsvr32WritesTheClassAndTheSignaturesAndRemovesThem) {
  ASSERT_EQ(RunRegsvr32(L""), 0);
  ExpectClassRegistered();
  ExpectSignatureValues();

  ASSERT_EQ(RunRegsvr32(L"/u"), 0);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
  ExpectNoSignatureValues();
}

TEST_F(ModuleRegistration, AClientKnowingOnlyTheClassIdGetsTheParser) {
  ASSERT_EQ(RunRegsvr32(L""), 0);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  IUnknown* parser = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_Mp4Parser, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&parser)),
            S_OK);
  ASSERT_NE(parser, nullptr);
  for (const IID& iid : {IID_IMediaParser, IID_IPropertyBag, IID_IChapterList}) {
    IUnknown* face = nullptr;
    EXPECT_EQ(parser->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    if (face) face->Release();
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(parser->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(parser->Release(), 0u);

  // The module COM loaded may go once nothing of it is alive.
  const HMODULE loaded = GetModuleHandleW(L"ostrel_mp4.dll");
  ASSERT_NE(loaded, nullptr);
  const auto canUnloadNow = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(loaded, "DllCanUnloadNow")));
  ASSERT_NE(canUnloadNow, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);
  CoFreeUnusedLibrariesEx(0, 0);
  CoUninitialize();
}

TEST_F(ModuleRegistration, AFailedClassRegistrationLeavesNoSignatureValues) {
  // HKEY_CLASSES_ROOT is redirected to a key whose CLSID is volatile: the
  // class key, which is not, cannot be made beneath it.
  HKEY classes = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\OstrelTests\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &classes, nullptr),
            ERROR_SUCCESS);
  HKEY volatileClsid = nullptr;
  ASSERT_EQ(RegCreateKeyExW(classes, L"CLSID", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &volatileClsid, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(volatileClsid);
  const HMODULE module = LoadLibraryW(ModulePath().c_str());
  ASSERT_NE(module, nullptr);
  const auto registerServer = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_NE(registerServer, nullptr);
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes), ERROR_SUCCESS);
  const HRESULT result = registerServer();
  RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
  RegCloseKey(classes);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\OstrelTests");
  FreeLibrary(module);
  EXPECT_TRUE(FAILED(result));
  ExpectNoSignatureValues();
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

}  // namespace
