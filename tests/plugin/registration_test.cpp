// Registration (the host's signature values and the class), the class object
// with its aggregation rules, and when the module may be unloaded.
#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/host_interfaces.h"
#include "hostkit/com_ptr.h"
#include "hostkit/ref_counted.h"
#include "platform/win32.h"
#include "plugin/class_id.h"
#include "plugin/class_object.h"
#include "plugin/registration.h"
#include "tests/support/clean_registry.h"
#include "tests/support/test_text.h"

namespace {

using hostkit::ComPtr;
using mp4test::Utf16FromUtf8;
using mp4test::Utf8FromUtf16;

constexpr char16_t kHostKey[] = u"Software\\OstrelVantro\\Input";

std::string ClassIdText() {
  char text[40];
  const CLSID& id = CLSID_Mp4Parser;
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2, id.Data3,
                id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                id.Data4[7]);
  return text;
}

std::string ClassKey() { return "CLSID\\" + ClassIdText(); }

// A value as stored: type and raw bytes; false when the key or value is absent.
bool QueryValue(HKEY root, const std::string& path, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf16FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  data->assign(size, 0);
  if (status == ERROR_SUCCESS) status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

// A REG_SZ value without its terminator, which must be stored with it; "" when absent.
std::string StringValue(HKEY root, const std::string& path, const char16_t* name) {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!QueryValue(root, path, name, &type, &data)) return "";
  EXPECT_EQ(type, REG_SZ);
  EXPECT_TRUE(data.size() >= 2 && data.size() % 2 == 0 && data[data.size() - 2] == 0 && data.back() == 0)
      << "a REG_SZ value is stored with its terminator";
  std::u16string text(data.size() / 2 - 1, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  return Utf8FromUtf16(text);
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Utf16FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

const char16_t* const kSignatureNames[] = {u"mp4.1", u"mp4.2", u"mp4.3"};

bool AnySignatureValue() {
  for (const char16_t* name : kSignatureNames)
    if (!StringValue(HKEY_LOCAL_MACHINE, Utf8FromUtf16(kHostKey), name).empty()) return true;
  return false;
}

// A box type as the 16 hexadecimal digits of the 64-bit pattern: bytes 4 to 7.
std::string PatternOf(const char* type) {
  char text[17];
  std::snprintf(text, sizeof text, "00000000%02x%02x%02x%02x", type[0], type[1], type[2], type[3]);
  return text;
}

using RegistrationTest = mp4test::CleanRegistryTest;

TEST_F(RegistrationTest, SignatureValuesDifferOnlyInThePattern) {
  ASSERT_EQ(RegisterServer(), S_OK);
  const char* const types[] = {"ftyp", "moov", "mdat"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(types[i]);
    EXPECT_EQ(StringValue(HKEY_LOCAL_MACHINE, Utf8FromUtf16(kHostKey), kSignatureNames[i]),
              "00000000ffffffff," + PatternOf(types[i]) + "," + ClassIdText());
  }
}

TEST_F(RegistrationTest, RegistersTheClassForThisModule) {
  ASSERT_EQ(RegisterServer(), S_OK);
  EXPECT_EQ(OSTREL_MP4_CLSID_TEXT, ClassIdText());  // the literal and the GUID agree
  EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, ClassKey(), nullptr), "Ostrel MP4 Parser");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey() + "\\Programmable"));
  // The core is linked into this test program, so the program is the module.
  char program[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", program), nullptr);
  EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", nullptr), program);
  EXPECT_EQ(StringValue(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", u"ThreadingModel"), "Both");
}

TEST_F(RegistrationTest, TheThreadLocaleIsRestored) {
  constexpr LCID kGerman = 0x0407;
  ASSERT_TRUE(SetThreadLocale(kGerman));
  EXPECT_EQ(RegisterServer(), S_OK);
  EXPECT_EQ(GetThreadLocale(), kGerman);
  EXPECT_EQ(UnregisterServer(), S_OK);
  EXPECT_EQ(GetThreadLocale(), kGerman);
  SetThreadLocale(LOCALE_SYSTEM_DEFAULT);
}

TEST_F(RegistrationTest, RegistrationReplacesTheClassKeyWhole) {
  HKEY stale = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, Utf16FromUtf8(ClassKey() + "\\Stale").c_str(), 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &stale, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(stale);
  ASSERT_EQ(RegisterServer(), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey() + "\\Stale"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32"));
}

// Registry calls in order: per signature value RegCreateKeyExW, RegSetValueExW
// and RegCloseKey; then the script creates CLSID, the class key, Programmable
// and InprocServer32, and sets the class name, the path and ThreadingModel.
TEST_F(RegistrationTest, AFailingStepLeavesNoSignatureValue) {
  const struct {
    const char* function;
    unsigned skip;
    HRESULT expected;
  } cases[] = {
      {"RegCreateKeyExW", 0, E_FAIL},  // the host key
      {"RegSetValueExW", 2, E_FAIL},   // "mp4.3"
      {"RegCreateKeyExW", 4, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},  // the class key
      {"RegDeleteTreeW", 1, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},   // clearing Programmable
      {"RegSetValueExW", 5, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},   // ThreadingModel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " after " + std::to_string(c.skip));
    PlatformRegistryClear();
    PlatformRegistryFailCall(c.function, c.skip, ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegisterServer(), c.expected);
    EXPECT_FALSE(AnySignatureValue());
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey()));
    PlatformRegistryFailCall(nullptr, 0, ERROR_SUCCESS);
  }
}

TEST_F(RegistrationTest, UnregistrationRemovesWhatRegistrationWrote) {
  ASSERT_EQ(RegisterServer(), S_OK);
  EXPECT_EQ(UnregisterServer(), S_OK);
  EXPECT_FALSE(AnySignatureValue());
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Utf8FromUtf16(kHostKey)));  // the host's key stays
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey()));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
}

TEST_F(RegistrationTest, UnregistrationReturnsTheClassStepsResult) {
  // Never registered: the missing values are no failure.
  EXPECT_EQ(UnregisterServer(), S_OK);

  ASSERT_EQ(RegisterServer(), S_OK);
  PlatformRegistryFailCall("RegDeleteTreeW", 0, ERROR_ACCESS_DENIED);
  EXPECT_EQ(UnregisterServer(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(AnySignatureValue());
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ClassKey()));
}

// An outer object that records how the inner one talks to it.
class OuterUnknown final : public IUnknown, public hostkit::RefCounted {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    ++queries;
    lastQuery = iid;
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  int queries = 0;
  IID lastQuery{};
};

ComPtr<IClassFactory> Factory() {
  ComPtr<IClassFactory> factory;
  EXPECT_EQ(GetClassObject(CLSID_Mp4Parser, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())), S_OK);
  return factory;
}

TEST(ClassObject, OnlyTheParserClassIsAvailable) {
  CLSID other = CLSID_Mp4Parser;
  other.Data4[7] ^= 1;
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetClassObject(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(GetClassObject(CLSID_Mp4Parser, IID_IClassFactory, nullptr), E_POINTER);
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(GetClassObject(CLSID_Mp4Parser, IID_IMediaParser, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // One factory, kept.
  EXPECT_EQ(Factory().Get(), Factory().Get());
}

TEST(ClassObject, AggregationRules) {
  ComPtr<IClassFactory> factory = Factory();
  ComPtr<OuterUnknown> outer = ComPtr<OuterUnknown>::Adopt(new OuterUnknown);

  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IMediaParser, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMediaParser, nullptr), E_POINTER);

  ComPtr<IUnknown> inner;
  ASSERT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, reinterpret_cast<void**>(inner.Put())), S_OK);
  EXPECT_EQ(outer->RefCount(), 1u);  // the inner object holds no reference on its outer one

  // The inner unknown answers for itself...
  ComPtr<IUnknown> same;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(same.Put())), S_OK);
  EXPECT_EQ(same.Get(), inner.Get());
  ComPtr<IMediaParser> parser;
  ASSERT_EQ(inner->QueryInterface(IID_IMediaParser, reinterpret_cast<void**>(parser.Put())), S_OK);
  EXPECT_EQ(outer->queries, 0);
  // ...and counts the interface it handed out on the outer object.
  EXPECT_EQ(outer->RefCount(), 2u);

  // The parser's own interfaces speak for the aggregate.
  void* list = reinterpret_cast<void*>(1);
  EXPECT_EQ(parser->QueryInterface(IID_IChapterList, &list), E_NOINTERFACE);
  EXPECT_EQ(outer->queries, 1);
  EXPECT_TRUE(outer->lastQuery == IID_IChapterList);
  parser.Reset();
  EXPECT_EQ(outer->RefCount(), 1u);
}

TEST(ClassObject, TheModuleStaysWhileAnythingOfItLives) {
  ASSERT_EQ(CanUnloadNow(), S_OK) << "an earlier test left an object alive";
  ComPtr<IClassFactory> factory = Factory();
  EXPECT_EQ(CanUnloadNow(), S_OK);  // holding the factory is not a lock
  ASSERT_EQ(factory->LockServer(1), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  ASSERT_EQ(factory->LockServer(0), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_OK);

  ComPtr<IMediaParser> parser;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IMediaParser, reinterpret_cast<void**>(parser.Put())), S_OK);
  EXPECT_EQ(CanUnloadNow(), S_FALSE);
  ComPtr<IEnumUnknown> tracks;
  ASSERT_EQ(parser->EnumTracks(tracks.Put()), S_OK);
  parser.Reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE);  // the enumerator holds the parser and the module
  tracks.Reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

}  // namespace
