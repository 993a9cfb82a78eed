// The in-process registry: a tree of keys under the predefined roots. Used by
// the registry calls and by the file that loads and saves the store.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace registry {

// Orders names as Windows compares them: without regard to letter case.
struct CaseInsensitiveLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const;
};

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Key {
  std::map<std::u16string, std::shared_ptr<Key>, CaseInsensitiveLess> subkeys;
  std::map<std::u16string, Value, CaseInsensitiveLess> values;  // "" is the default value
  bool deleted = false;  // open handles to a deleted key see ERROR_KEY_DELETED
};

constexpr int kRootCount = 3;
// The roots in the order of the predefined handles, with their names.
extern const char* const kRootNames[kRootCount];

using Roots = std::array<std::shared_ptr<Key>, kRootCount>;

// Writes the tree as text; reads it back. Read returns false on malformed text.
std::string FormatStore(const Roots& roots);
bool ParseStore(const std::string& text, Roots& roots);

// Marks a key and everything beneath it deleted.
void MarkDeleted(Key& key);

}  // namespace registry
