// The in-process registry: keys, values, deletion, access, the file round
// trip and injected faults.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace {

// Copies one byte per character and adds no terminator. Values stored this way as REG_SZ are
// therefore raw bytes, not UTF-16 text, which suits tests that only compare what went in with what
// comes out.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The store and the injected fault are shared by the whole process, so each test starts and ends
// by resetting both. Handles obtained through Create, Open and Exists are gathered in open_ and
// closed in TearDown, which lets a test stop at a failed ASSERT without leaving them open.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformRegistryClear();
    // Disarms any fault still pending, which would otherwise strike this test's own calls.
    PlatformRegistryFailCall(nullptr, 0, ERROR_SUCCESS);
  }
  void TearDown() override {
    // The status is ignored because a test may have deleted the key behind a handle. Closing comes
    // before the store is cleared.
    for (HKEY key : open_) RegCloseKey(key);
    PlatformRegistryFailCall(nullptr, 0, ERROR_SUCCESS);
    PlatformRegistryClear();
  }

  // A failure is recorded with EXPECT, so the test carries on and gets null back. The returned
  // handle belongs to the fixture: a test that closed it itself would leave a stale entry in open_
  // for TearDown to close again.
  HKEY Create(HKEY root, const char16_t* path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, disposition),
              ERROR_SUCCESS);
    if (key) open_.push_back(key);
    return key;
  }

  // Returns the status instead of checking it, so a test can expect a failure. Only a handle from
  // a successful open is kept for closing.
  LSTATUS Open(HKEY root, const char16_t* path, HKEY* key, REGSAM access = KEY_ALL_ACCESS) {
    const LSTATUS status = RegOpenKeyExW(root, path, 0, access, key);
    if (status == ERROR_SUCCESS) open_.push_back(*key);
    return status;
  }

  // Each failing status counts as absent, not just ERROR_FILE_NOT_FOUND. When the key is there,
  // the handle opened to find out stays open until TearDown.
  bool Exists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    return Open(root, path, &key, KEY_READ) == ERROR_SUCCESS;
  }

  // Hands the bytes over unchanged, whatever the type says. An empty vector gives size 0 and
  // possibly a null data pointer, so the call has to accept that pair.
  static LSTATUS Set(HKEY key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
  }

  // The value's type and bytes, or the failing status.
  static LSTATUS Query(HKEY key, const char16_t* name, DWORD* type, std::vector<BYTE>* data) {
    DWORD size = 0;
    // Asks for the size first by passing no buffer, then fetches the bytes into a buffer of
    // exactly that size. A failure here returns early and leaves *data as it was.
    LSTATUS status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    data->assign(size, 0);
    status = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    // Keeps the vector in step with the size the second call reported.
    data->resize(size);
    return status;
  }

  std::vector<HKEY> open_;
};

TEST_F(RegistryTest, CreatesIntermediateKeysAndReportsTheDisposition) {
  DWORD disposition = 0;
  Create(HKEY_CURRENT_USER, u"Software\\Ostrel\\Test", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // One call with a three-part path must have made both parents too.
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Ostrel"));
  // Only the letter case differs from the first path, so finding an existing key shows that lookup
  // ignores case. Otherwise a second tree would appear and the disposition would say created.
  Create(HKEY_CURRENT_USER, u"software\\OSTREL\\test", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Relative to an open key, and the roots are separate trees.
  HKEY ostrel = Create(HKEY_CURRENT_USER, u"Software\\Ostrel");
  Create(ostrel, u"Child", &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Ostrel\\Child"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"Software"));
}

TEST_F(RegistryTest, OpeningAnAbsentKeyFails) {
  // Starts as a non-null dummy, so the null check below proves that the failing call cleared the
  // output and did not merely leave it alone.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Absent\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
}

TEST_F(RegistryTest, RefusesMalformedPathsAndHandles) {
  HKEY key = nullptr;
  // A leading backslash makes the first part of the path empty; the doubled one in the next call
  // does the same in the middle.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Leading", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Double\\\\Slash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  // 256 characters is one more than the 255 that a registry key name may have.
  const std::u16string longName(256, u'k');
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, longName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  // A made-up number that no call here returned has to be recognised as no handle, both for
  // opening and for closing.
  EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x12345), u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x12345)), ERROR_INVALID_HANDLE);
  // The refused path began with a valid part. Its absence shows the whole path is checked before
  // anything is created, so a bad path leaves no half-built branch.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Double"));
}

TEST_F(RegistryTest, SetsQueriesAndDeletesValues) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Values");
  // "ab" as UTF-16 with its terminator: three units of two bytes, low byte first, six bytes in
  // all.
  const std::vector<BYTE> text = {'a', 0, 'b', 0, 0, 0};
  ASSERT_EQ(Set(key, u"Name", REG_SZ, text), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Count", REG_DWORD, {7, 0, 0, 0}), ERROR_SUCCESS);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  // Stored as "Name" and asked for as "name": value names ignore case as key names do, and so does
  // the deletion through "NAME" below.
  ASSERT_EQ(Query(key, u"name", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, text);
  ASSERT_EQ(Query(key, u"Count", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, (std::vector<BYTE>{7, 0, 0, 0}));
  // Setting again replaces type and bytes.
  ASSERT_EQ(Set(key, u"Count", REG_BINARY, {1}), ERROR_SUCCESS);
  ASSERT_EQ(Query(key, u"Count", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(data, (std::vector<BYTE>{1}));

  EXPECT_EQ(RegDeleteValueW(key, u"NAME"), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, u"Name", &type, &data), ERROR_FILE_NOT_FOUND);
  // The second deletion reports the value as missing, so deleting is not silently repeatable.
  EXPECT_EQ(RegDeleteValueW(key, u"Name"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NullAndEmptyNameAreTheDefaultValue) {
  HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{x}");
  // Stored under null, read and deleted under the empty name, then looked up under null again.
  // Each step crosses from one spelling to the other, so treating them as two values would fail at
  // the first query.
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Bytes("d")), ERROR_SUCCESS);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  ASSERT_EQ(Query(key, u"", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Bytes("d"));
  EXPECT_EQ(RegDeleteValueW(key, u""), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr, &type, &data), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryFollowsTheMoreDataContract) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Sizes");
  ASSERT_EQ(Set(key, u"v", REG_BINARY, Bytes("12345")), ERROR_SUCCESS);
  DWORD size = 0, type = REG_NONE;
  // With no buffer the call succeeds and reports the size needed, here 5 for "12345", along with
  // the type.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(type, REG_BINARY);
  BYTE buffer[8];
  // The marker lets the checks below tell bytes the call wrote from bytes it left alone.
  std::memset(buffer, '#', sizeof(buffer));
  size = 3;
  // Three bytes cannot hold five. The call reports the size needed and writes nothing, not even
  // the part that would fit, so the first byte still holds the marker.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buffer[0], '#');
  size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(buffer, buffer + 5), "12345");
  // Only five bytes are written into the eight offered; the byte after them keeps the marker.
  EXPECT_EQ(buffer[5], '#');
  // A buffer without a size is refused, because the call could not know how much it may write.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  // Existence alone, without a size.
  EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AccessIsCheckedAgainstTheHandle) {
  Create(HKEY_CURRENT_USER, u"Software\\Access");
  HKEY readOnly = nullptr;
  // The rights belong to each handle and not to the key: the same key is opened once for reading
  // and once for writing, and each handle is refused what the other may do.
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Access", &readOnly, KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(Set(readOnly, u"v", REG_SZ, Bytes("x")), ERROR_ACCESS_DENIED);
  // The value does not exist yet, so ERROR_ACCESS_DENIED rather than ERROR_FILE_NOT_FOUND shows
  // that rights are checked before the lookup.
  EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(readOnly, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Access\\Child"));
  HKEY writeOnly = nullptr;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Access", &writeOnly, KEY_WRITE), ERROR_SUCCESS);
  EXPECT_EQ(Set(writeOnly, u"v", REG_SZ, Bytes("x")), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  // KEY_WRITE does not include the right to query, so even the handle that stored the value cannot
  // read it back.
  EXPECT_EQ(Query(writeOnly, u"v", &type, &data), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Query(readOnly, u"v", &type, &data), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeleteKeyRemovesOnlyAKeyWithoutSubkeys) {
  Create(HKEY_CURRENT_USER, u"Software\\Tree\\Leaf");
  // A key with subkeys is refused and stays whole; once its leaf is gone, the same call succeeds.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Tree\\Leaf"));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"software\\tree\\leaf"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Tree\\Leaf"));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree\\Leaf"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Tree"), ERROR_SUCCESS);
  // An empty path would name the root itself, which cannot be deleted this way.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBeneath) {
  // Kept open across the deletion below, so that the last check can use a handle whose key is
  // gone.
  HKEY deep = Create(HKEY_CLASSES_ROOT, u"CLSID\\{a}\\InprocServer32");
  ASSERT_EQ(Set(deep, nullptr, REG_SZ, Bytes("module")), ERROR_SUCCESS);
  Create(HKEY_CLASSES_ROOT, u"CLSID\\{a}\\Other\\Deeper");
  // A sibling that must survive, showing that the deletion stays within the named branch.
  Create(HKEY_CLASSES_ROOT, u"CLSID\\{b}");
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{A}"), ERROR_SUCCESS);
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u"CLSID\\{a}"));
  EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, u"CLSID\\{b}"));
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"CLSID\\{a}"), ERROR_FILE_NOT_FOUND);
  // A handle still open on a deleted key reports the deletion.
  EXPECT_EQ(Set(deep, u"v", REG_SZ, Bytes("x")), ERROR_KEY_DELETED);
}

TEST_F(RegistryTest, DeleteTreeWithoutSubkeyEmptiesTheKey) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Emptied");
  ASSERT_EQ(Set(key, u"v", REG_SZ, Bytes("x")), ERROR_SUCCESS);
  Create(key, u"A\\B");
  // A null path empties the key behind the handle but keeps the key. The handle stays usable, so
  // the query below reports a missing value and not ERROR_KEY_DELETED.
  EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Emptied"));
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\Emptied\\A"));
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Query(key, u"v", &type, &data), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ClosedHandleIsInvalid) {
  HKEY key = nullptr;
  // Calls the function directly instead of Create, so that the handle closed here is not also in
  // open_ for TearDown to close again.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Closed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle is told apart from a live one, for a second close as well as for use.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Set(key, u"v", REG_SZ, Bytes("x")), ERROR_INVALID_HANDLE);
  // The predefined roots are not opened by anyone, so closing one succeeds and has no lasting
  // effect on it; TearDown and later tests still rely on them.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// A folder of its own under the temporary directory, removed afterwards.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-registry-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer and why
    // pattern is the final name afterwards. On failure path_ stays empty, and the tests check for
    // that before they use it.
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  // rmdir removes only an empty folder, so the files have to go first. Nested folders are not
  // descended into; the tests create plain files only.
  ~TemporaryFolder() {
    for (const auto& name : Entries()) std::remove((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }
  // Reads the folder anew on each call, in whatever order the system lists it. A folder that
  // cannot be opened gives an empty list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* folder = opendir(path_.c_str())) {
      while (dirent* entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
          names.push_back(entry->d_name);
      closedir(folder);
    }
    return names;
  }

 private:
  std::string path_;
};

TEST_F(RegistryTest, SaveAndLoadRoundTripNamesAndBytes) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string file = folder.path() + "/registry.txt";
  // Characters that a line-based text file has to escape: a space, a percent sign, a line break, a
  // non-ASCII letter and a lone surrogate, which has no valid UTF-8 form. The backslash is allowed
  // here because this names a value, not a key path.
  const std::u16string oddName = {u'a', u' ', u'%', u'\\', u'@', 0x00E9, 0xD800, u'\n'};
  std::vector<BYTE> allBytes;
  // Covers each possible byte value once, including zero and the line break.
  for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<BYTE>(i));
  {
    HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{1}\\Caf\u00E9 Key");
    ASSERT_EQ(Set(key, nullptr, REG_SZ, Bytes("default")), ERROR_SUCCESS);
    // A value really named "@" sits beside the unnamed default value, and the two must come back
    // as separate values with their own types.
    ASSERT_EQ(Set(key, u"@", REG_DWORD, {1, 2, 3, 4}), ERROR_SUCCESS);
    // The largest 32-bit type number, which matches no standard type, must pass through unchanged.
    ASSERT_EQ(Set(key, oddName.c_str(), 0xFFFFFFFF, allBytes), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, u"empty", REG_BINARY, {}), ERROR_SUCCESS);
    // Has no values at all, so it survives only if keys are saved in their own right.
    Create(HKEY_LOCAL_MACHINE, u"Software\\Empty Key");
    ASSERT_EQ(Set(HKEY_CURRENT_USER, u"root value", REG_SZ, Bytes("r")), ERROR_SUCCESS);
  }
  ASSERT_TRUE(PlatformRegistrySave(file.c_str()));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"registry.txt"});  // no temporary left behind
  // Empties the store, so that what is found after the load can only come from the file.
  PlatformRegistryClear();
  ASSERT_FALSE(Exists(HKEY_CLASSES_ROOT, u"CLSID"));
  ASSERT_TRUE(PlatformRegistryLoad(file.c_str()));

  HKEY key = nullptr;
  // Looks the key up in another letter case, including É for é, so case is still ignored after a
  // load and beyond ASCII.
  ASSERT_EQ(Open(HKEY_CLASSES_ROOT, u"clsid\\{1}\\CAF\u00C9 key", &key), ERROR_SUCCESS);
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  ASSERT_EQ(Query(key, nullptr, &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(data, Bytes("default"));
  ASSERT_EQ(Query(key, u"@", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(data, (std::vector<BYTE>{1, 2, 3, 4}));
  ASSERT_EQ(Query(key, oddName.c_str(), &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  EXPECT_EQ(data, allBytes);
  ASSERT_EQ(Query(key, u"empty", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, u"Software\\Empty Key"));
  ASSERT_EQ(Query(HKEY_CURRENT_USER, u"root value", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Bytes("r"));
}

TEST_F(RegistryTest, FailedLoadKeepsTheStore) {
  TemporaryFolder folder;
  ASSERT_FALSE(folder.path().empty());
  Create(HKEY_CURRENT_USER, u"Software\\Kept");
  EXPECT_FALSE(PlatformRegistryLoad((folder.path() + "/absent.txt").c_str()));
  // One fault each, in order: no header, an unknown root, a value before any key, a lone hex digit
  // where bytes need two, a broken percent escape, and a type number above the 32-bit maximum of
  // 4294967295.
  const char* malformed[] = {"not a registry\n", "ostrel-registry 1\nkey HKEY_NOWHERE\\x\n",
                             "ostrel-registry 1\nvalue @ 1 00\n", "ostrel-registry 1\nkey HKEY_CURRENT_USER\nvalue @ 1 0\n",
                             "ostrel-registry 1\nkey HKEY_CURRENT_USER\nvalue %zz 1 00\n",
                             "ostrel-registry 1\nkey HKEY_CURRENT_USER\nvalue a 99999999999 00\n"};
  const std::string file = folder.path() + "/bad.txt";
  for (const char* text : malformed) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs(text, out);
    std::fclose(out);
    EXPECT_FALSE(PlatformRegistryLoad(file.c_str())) << text;
    // Checked after each text, so a load that cleared the store before it met the fault is caught
    // together with the text that caused it.
    EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\Kept")) << text;
  }
}

TEST_F(RegistryTest, SaveToAnUnwritablePlaceFails) {
  Create(HKEY_CURRENT_USER, u"Software\\X");
  EXPECT_FALSE(PlatformRegistrySave("/nonexistent-folder/registry.txt"));
}

TEST_F(RegistryTest, InjectedFaultFailsTheChosenCallAfterTheSkippedOnes) {
  HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Faults");
  // Skips one call and fails the next: the first Set passes, the second fails, and the third
  // passes again because the fault strikes once.
  PlatformRegistryFailCall("RegSetValueExW", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(key, u"first", REG_SZ, Bytes("1")), ERROR_SUCCESS);
  EXPECT_EQ(Set(key, u"second", REG_SZ, Bytes("2")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(key, u"third", REG_SZ, Bytes("3")), ERROR_SUCCESS);
  DWORD type;
  std::vector<BYTE> data;
  // The failed call must not have stored its value before it returned the error.
  EXPECT_EQ(Query(key, u"second", &type, &data), ERROR_FILE_NOT_FOUND);

  PlatformRegistryFailCall("RegCreateKeyExW", 0, ERROR_OUTOFMEMORY);
  // A non-null start again, so an injected failure is shown to clear the output just as a real one
  // does.
  HKEY created = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created,
                            nullptr),
            ERROR_OUTOFMEMORY);
  EXPECT_EQ(created, nullptr);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\New"));

  // Other functions are unaffected, and clearing removes a pending fault.
  PlatformRegistryFailCall("RegDeleteValueW", 0, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Set(key, u"fourth", REG_SZ, Bytes("4")), ERROR_SUCCESS);
  // Withdraws the fault armed above before any call has met it, so the deletion below succeeds.
  PlatformRegistryFailCall("", 0, ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, u"fourth"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ConcurrentWritersAllLand) {
  constexpr int kThreads = 8, kKeys = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The
    // threads call the registry directly, since Create would append to open_ from several threads
    // at once.
    threads.emplace_back([t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string name = "Software\\Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
        const std::u16string path(name.begin(), name.end());
        HKEY key = nullptr;
        // A failure is only skipped here; it surfaces as a missing key in the checks after the
        // join.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
          continue;
        const BYTE value = static_cast<BYTE>(i);
        RegSetValueExW(key, u"v", 0, REG_BINARY, &value, 1);
        RegCloseKey(key);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Checks all 8 * 50 = 400 keys once the writers are done. The byte in each equals its key
  // number, for instance 7 in T3\K7, so a value that landed in the wrong key would show.
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string name = "Software\\Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
      const std::u16string path(name.begin(), name.end());
      HKEY key = nullptr;
      ASSERT_EQ(Open(HKEY_CURRENT_USER, path.c_str(), &key, KEY_READ), ERROR_SUCCESS) << name;
      DWORD type;
      std::vector<BYTE> data;
      ASSERT_EQ(Query(key, u"v", &type, &data), ERROR_SUCCESS) << name;
      EXPECT_EQ(data, std::vector<BYTE>{static_cast<BYTE>(i)}) << name;
    }
  }
}

}  // namespace
