// The registry calls over the in-process store. One mutex guards the store,
// the open handles and the injected fault.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/linux/registry_store.h"

namespace registry {

// Implements the registry calls on a tree of keys held in memory. A call locks the store, lets an
// injected fault fail it, resolves the handle to a key and then works on that key's maps. Handles
// share ownership of their keys, so a deleted key stays in memory, marked, until its last handle
// is closed. Loading and clearing replace the roots, while the table of open handles stays. The
// names here are indexed by root number and must keep the order of the predefined handles.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

namespace {

// Key and value names fold case over ASCII and Latin-1.
char16_t FoldCase(char16_t unit) {
  // Lower and upper case lie 0x20 apart in both ranges, so 0xE9 becomes 0xC9. 0xF7 is the division
  // sign, not a letter, and 0xFF is left out because its capital lies outside Latin-1.
  if ((unit >= 'a' && unit <= 'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7))
    return static_cast<char16_t>(unit - 0x20);
  return unit;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::u16string& a, const std::u16string& b) const {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y;
  }
  // With equal beginnings the shorter name sorts first, so "Run" precedes "RunOnce". "run" and
  // "RUN" order neither way, which makes them the same map key.
  return a.size() < b.size();
}

// Recursion is needed because a handle may be open on any descendant, and Resolve looks only at
// the flag of the handle's own key.
void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& entry : key.subkeys) MarkDeleted(*entry.second);
}

}  // namespace registry

namespace {

using registry::Key;

// Roots take consecutive handle values from here: 0x80000001 is index 1 in the roots array.
constexpr uintptr_t kFirstRootHandle = 0x80000000u;
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

struct OpenKey {
  std::shared_ptr<Key> key;
  REGSAM access;
};

// A pending failure for one named function. An empty name means none is pending, since no call
// passes an empty name.
struct Fault {
  std::string function;
  unsigned skip = 0;
  LSTATUS status = ERROR_SUCCESS;
};

struct Store {
  std::mutex mutex;
  registry::Roots roots;
  std::map<uintptr_t, OpenKey> handles;
  // Counts upward and is not wound back by Reset, so a closed handle's value is not handed out
  // again at once to name another key.
  uintptr_t nextHandle = 0x100;
  Fault fault;

  Store() { Reset(); }

  // Handles stay in the table and report ERROR_KEY_DELETED until they are closed. The caller holds
  // the mutex, except in the constructor, where the roots are still null and the check below is
  // needed.
  void Reset() {
    for (auto& root : roots) {
      if (root) registry::MarkDeleted(*root);
      root = std::make_shared<Key>();
    }
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

// The key a handle names, with the access it was opened with.
LSTATUS Resolve(Store& store, HKEY handle, OpenKey* open) {
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // Predefined handles are resolved through the current roots, so they keep working after a load
  // or a clear, unlike handles opened on the old tree.
  if (value >= kFirstRootHandle && value < kFirstRootHandle + registry::kRootCount) {
    *open = {store.roots[value - kFirstRootHandle], KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  const auto found = store.handles.find(value);
  if (found == store.handles.end()) return ERROR_INVALID_HANDLE;
  *open = found->second;
  return open->key->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Fails the call when the injected fault is due.
LSTATUS InjectedFault(Store& store, const char* function) {
  Fault& fault = store.fault;
  if (fault.function != function) return ERROR_SUCCESS;
  // With skip 2, two calls of the function pass and the third fails.
  if (fault.skip > 0) {
    --fault.skip;
    return ERROR_SUCCESS;
  }
  // The status is copied before the fault is reset, which makes the fault fire once.
  const LSTATUS status = fault.status;
  fault = Fault();
  return status;
}

// One registry call: holds the store's lock for its duration, and has checked
// the injected fault, the handle and the access the call needs.
class Call {
 public:
  // The lock is taken before the body runs, so the fault, the handle and the later work on the key
  // see one consistent store. The fault comes first and therefore fires, or uses up a skip, even
  // for a bad handle.
  Call(const char* function, HKEY handle, REGSAM needed) : store(TheStore()), lock_(store.mutex) {
    status = InjectedFault(store, function);
    if (status == ERROR_SUCCESS) status = Resolve(store, handle, &open);
    // Every needed bit must be present; a call that passes 0 makes its own access checks, if it
    // has any.
    if (status == ERROR_SUCCESS && (open.access & needed) != needed) status = ERROR_ACCESS_DENIED;
  }

  Store& store;
  OpenKey open;
  LSTATUS status;

 private:
  std::lock_guard<std::mutex> lock_;
};

// Splits a path of backslash-separated key names; a trailing backslash is allowed.
LSTATUS SplitPath(LPCWSTR path, std::vector<std::u16string>* names) {
  // A null or empty path gives no names and succeeds, which callers take as the key itself.
  names->clear();
  if (!path || !*path) return ERROR_SUCCESS;
  std::u16string name;
  for (LPCWSTR position = path;; ++position) {
    if (*position != u'\\' && *position != 0) {
      name += *position;
      continue;
    }
    // An empty name is accepted only at the end of the text after at least one name: "A\B\" gives
    // A and B, while "\A" and "A\\B" are refused.
    if (name.empty() && !(*position == 0 && !names->empty())) return ERROR_INVALID_PARAMETER;
    if (name.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    if (!name.empty()) names->push_back(name);
    name.clear();
    if (*position == 0) return ERROR_SUCCESS;
  }
}

// A null name and an empty one both select the default value.
LSTATUS ValueName(LPCWSTR name, std::u16string* result) {
  *result = name ? std::u16string(name) : std::u16string();
  return result->size() > kMaxValueNameLength ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
}

// Follows names down from key; null when a key on the way is absent.
std::shared_ptr<Key> Descend(std::shared_ptr<Key> key, const std::vector<std::u16string>& names) {
  for (const auto& name : names) {
    const auto found = key->subkeys.find(name);
    if (found == key->subkeys.end()) return nullptr;
    key = found->second;
  }
  return key;
}

// Records the access the caller asked for; later calls through the handle are checked against it.
HKEY NewHandle(Store& store, std::shared_ptr<Key> key, REGSAM access) {
  const uintptr_t value = store.nextHandle++;
  store.handles[value] = {std::move(key), access};
  return reinterpret_cast<HKEY>(value);
}

// The parent of the last name in path, and that name.
LSTATUS FindParent(const OpenKey& open, LPCWSTR path, std::shared_ptr<Key>* parent, std::u16string* name) {
  std::vector<std::u16string> names;
  if (const LSTATUS status = SplitPath(path, &names)) return status;
  if (names.empty()) return ERROR_INVALID_PARAMETER;
  *name = names.back();
  names.pop_back();
  *parent = Descend(open.key, names);
  // Success guarantees that the child exists, so under the same lock callers may use the result of
  // find without comparing it to end.
  if (!*parent || (*parent)->subkeys.count(*name) == 0) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

}  // namespace

PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*className*/,
                                     DWORD /*options*/, REGSAM access, void* /*security*/, HKEY* result,
                                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Call call("RegCreateKeyExW", key, 0);
  if (call.status) return call.status;
  std::vector<std::u16string> names;
  if (const LSTATUS status = SplitPath(subKey, &names)) return status;
  std::shared_ptr<Key> current = call.open.key;
  bool created = false;
  for (const auto& name : names) {
    // Indexing inserts a null pointer for a missing name. It must be filled or erased before
    // returning, because other code dereferences every subkey.
    auto& child = current->subkeys[name];
    if (!child) {
      // Creation rights matter only when a name is missing, so existing keys open without them.
      // The same access is tested for each name, so a refusal comes at the first missing one,
      // before anything was created.
      if (!(call.open.access & KEY_CREATE_SUB_KEY)) {
        current->subkeys.erase(name);
        return ERROR_ACCESS_DENIED;
      }
      child = std::make_shared<Key>();
      created = true;
    }
    current = child;
  }
  *result = NewHandle(call.store, current, access);
  // Below a newly created key nothing exists yet, so one creation on the way means the last key is
  // new too.
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Call call("RegOpenKeyExW", key, 0);
  if (call.status) return call.status;
  std::vector<std::u16string> names;
  if (const LSTATUS status = SplitPath(subKey, &names)) return status;
  // Unlike RegCreateKeyExW, a missing name ends the call and leaves the tree as it was.
  std::shared_ptr<Key> found = Descend(call.open.key, names);
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(call.store, std::move(found), access);
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                                    DWORD dataLength) {
  if (!data && dataLength != 0) return ERROR_INVALID_PARAMETER;
  Call call("RegSetValueExW", key, KEY_SET_VALUE);
  if (call.status) return call.status;
  std::u16string name;
  if (const LSTATUS status = ValueName(valueName, &name)) return status;
  // Creates the value or reuses the existing one, whose name keeps its first spelling even if the
  // new call uses other letter case.
  registry::Value& value = call.open.key->values[name];
  value.type = type;
  value.data.assign(data, data + dataLength);
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                                      DWORD* dataLength) {
  if (data && !dataLength) return ERROR_INVALID_PARAMETER;
  Call call("RegQueryValueExW", key, KEY_QUERY_VALUE);
  if (call.status) return call.status;
  std::u16string name;
  if (const LSTATUS status = ValueName(valueName, &name)) return status;
  const auto found = call.open.key->values.find(name);
  if (found == call.open.key->values.end()) return ERROR_FILE_NOT_FOUND;
  const registry::Value& value = found->second;
  const auto size = static_cast<DWORD>(value.data.size());
  if (type) *type = value.type;
  // Without a length pointer the call only tests that the value exists and reports its type.
  if (!dataLength) return ERROR_SUCCESS;
  // Without a buffer the caller learns the size; with one too small, the size and ERROR_MORE_DATA.
  const bool fits = *dataLength >= size;
  // For a 6-byte value and a 4-byte buffer the length becomes 6 and no data is copied, so the
  // caller can retry with enough room.
  if (data && !fits) {
    *dataLength = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, value.data.data(), size);
  *dataLength = size;
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  Call call("RegDeleteValueW", key, KEY_SET_VALUE);
  if (call.status) return call.status;
  std::u16string name;
  if (const LSTATUS status = ValueName(valueName, &name)) return status;
  return call.open.key->values.erase(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  Call call("RegDeleteKeyW", key, 0);
  if (call.status) return call.status;
  std::shared_ptr<Key> parent;
  std::u16string name;
  if (const LSTATUS status = FindParent(call.open, subKey, &parent, &name)) return status;
  const auto found = parent->subkeys.find(name);
  // Only a key without subkeys may be deleted this way.
  if (!found->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
  // Marked before it is unlinked, because erasing may release the last reference to the key.
  registry::MarkDeleted(*found->second);
  parent->subkeys.erase(found);
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  Call call("RegDeleteTreeW", key, 0);
  if (call.status) return call.status;
  // Without a subkey the key itself stays, emptied of its values and subkeys.
  if (!subKey || !*subKey) {
    if (!(call.open.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // Only the descendants are marked, so handles to the key itself stay usable.
    for (auto& entry : call.open.key->subkeys) registry::MarkDeleted(*entry.second);
    call.open.key->subkeys.clear();
    call.open.key->values.clear();
    return ERROR_SUCCESS;
  }
  std::shared_ptr<Key> parent;
  std::u16string name;
  if (const LSTATUS status = FindParent(call.open, subKey, &parent, &name)) return status;
  const auto found = parent->subkeys.find(name);
  registry::MarkDeleted(*found->second);
  parent->subkeys.erase(found);
  return ERROR_SUCCESS;
}

PLATFORM_API LSTATUS RegCloseKey(HKEY key) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // Does not go through Call, whose Resolve would refuse a handle to a deleted key and so leave it
  // in the table for good.
  if (const LSTATUS status = InjectedFault(store, "RegCloseKey")) return status;
  const auto value = reinterpret_cast<uintptr_t>(key);
  // Closing a root succeeds and changes nothing.
  if (value >= kFirstRootHandle && value < kFirstRootHandle + registry::kRootCount) return ERROR_SUCCESS;
  return store.handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

PLATFORM_API BOOL PlatformRegistryLoad(const char* path) {
  if (!path) return 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return 0;
  registry::Roots loaded;
  // The parser needs existing root keys to fill. Parsing into a separate tree leaves the live
  // store untouched when the text is malformed.
  for (auto& root : loaded) root = std::make_shared<Key>();
  if (!registry::ParseStore(text, loaded)) return 0;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // Handles opened on the old tree must start to report ERROR_KEY_DELETED instead of changing keys
  // no longer in the store.
  for (auto& root : store.roots) registry::MarkDeleted(*root);
  store.roots = loaded;
  return 1;
}

PLATFORM_API BOOL PlatformRegistrySave(const char* path) {
  if (!path) return 0;
  std::string text;
  {
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    // Only the formatting holds the lock; the slower file work runs on the finished text.
    text = registry::FormatStore(store.roots);
  }
  // Written beside the target and renamed over it, so the file is never half written.
  static std::atomic<unsigned> saveCount{0};
  // The process number separates processes and the counter separates saves within one: "reg" saved
  // first by process 42 uses "reg.tmp42.0".
  const std::string temporary =
      std::string(path) + ".tmp" + std::to_string(getpid()) + "." + std::to_string(saveCount++);
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushing first makes a failed buffered write show in the stream state tested next.
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      return 0;
    }
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return 0;
  }
  return 1;
}

PLATFORM_API void PlatformRegistryClear() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.Reset();
}

PLATFORM_API void PlatformRegistryFailCall(const char* functionName, unsigned skip, LSTATUS status) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // Each request replaces the previous one, and a null or empty name just cancels it.
  store.fault = Fault();
  if (functionName && *functionName) store.fault = {functionName, skip, status};
}
