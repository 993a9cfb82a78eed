// The text form of the registry store. One line per key ("key" and its path
// from the root), followed by one line per value of that key ("value", name,
// type, data as hex bytes). Names keep printable ASCII and write every other
// UTF-16 unit as %XXXX, so any name and any bytes round-trip.
#include <cstdio>
#include <sstream>

#include "platform/linux/registry_store.h"

namespace registry {
namespace {

// Converts the key tree to text and back. Writing walks the tree depth first, each key's values
// directly after its own line and before its subkeys. Reading goes line by line and carries the
// current key along, so a value line belongs to the last key line before it. The reader fills
// roots that the caller has already created and may leave them partly filled on failure, so a
// caller should pass a tree it can discard.
constexpr char kHeader[] = "ostrel-registry 1";
constexpr char kHex[] = "0123456789abcdef";

// "@" stands for the empty name of the default value, so a real "@" is escaped.
void AppendName(const std::u16string& name, std::string* out) {
  if (name.empty()) {
    *out += '@';
    return;
  }
  for (char16_t unit : name) {
    // Space is escaped because fields are split at white space, and the backslash because it
    // separates names in a path: "a b" becomes "a%0020b".
    if (unit > 0x20 && unit < 0x7F && unit != '%' && unit != '\\' && unit != '@') {
      *out += static_cast<char>(unit);
      continue;
    }
    *out += '%';
    // Takes four bits at a time from the top, always giving four digits, so 0xE9 is written as
    // 00e9.
    for (int shift = 12; shift >= 0; shift -= 4) *out += kHex[(unit >> shift) & 0xF];
  }
}

void AppendBytes(const std::vector<BYTE>& bytes, std::string* out) {
  // The dash keeps the data field present, since ParseValue requires exactly three fields.
  if (bytes.empty()) *out += '-';
  for (BYTE byte : bytes) {
    *out += kHex[byte >> 4];
    *out += kHex[byte & 0xF];
  }
}

// Writes a line even for a key without values, so empty keys survive a round trip.
void AppendKey(const Key& key, const std::string& path, std::string* out) {
  *out += "key " + path + "\n";
  for (const auto& [name, value] : key.values) {
    *out += "value ";
    AppendName(name, out);
    *out += " " + std::to_string(value.type) + " ";
    AppendBytes(value.data, out);
    *out += "\n";
  }
  for (const auto& [name, subkey] : key.subkeys) {
    std::string subpath = path + "\\";
    AppendName(name, &subpath);
    AppendKey(*subkey, subpath, out);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseName(const std::string& text, std::u16string* name) {
  name->clear();
  if (text == "@") return true;
  // Empty text is malformed, as the empty name is written as "@".
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      // The cast keeps a byte above 0x7F from being sign-extended into a different unit.
      name->push_back(static_cast<unsigned char>(text[i]));
      continue;
    }
    // An escape takes five characters, the percent sign and four digits. The loop's own increment
    // passes the sign, so only four are added below.
    if (text.size() - i < 5) return false;
    char16_t unit = 0;
    for (size_t j = i + 1; j < i + 5; ++j) {
      const int digit = HexDigit(text[j]);
      if (digit < 0) return false;
      unit = static_cast<char16_t>(unit << 4 | digit);
    }
    name->push_back(unit);
    i += 4;
  }
  return true;
}

bool ParseBytes(const std::string& text, std::vector<BYTE>* bytes) {
  bytes->clear();
  if (text == "-") return true;
  // Two digits make one byte: "0aff" gives 0x0A and 0xFF.
  if (text.empty() || text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<BYTE>(high << 4 | low));
  }
  return true;
}

// Creates (or finds) the key a path names; null for a malformed path.
Key* ParseKeyPath(const std::string& path, Roots& roots) {
  std::istringstream parts(path);
  std::string part;
  std::getline(parts, part, '\\');
  Key* key = nullptr;
  for (int i = 0; i < kRootCount; ++i)
    if (part == kRootNames[i]) key = roots[i].get();
  while (key && std::getline(parts, part, '\\')) {
    std::u16string name;
    // An empty name is valid for a value but not for a key, so "@" is refused here.
    if (!ParseName(part, &name) || name.empty()) return nullptr;
    auto& child = key->subkeys[name];
    if (!child) child = std::make_shared<Key>();
    // The plain pointer stays valid because the parent's map owns the child.
    key = child.get();
  }
  return key;
}

bool ParseValue(const std::string& fields, Key* key) {
  std::istringstream parts(fields);
  std::string nameText, typeText, dataText, extra;
  // A fourth field fails the line just as a missing one does.
  if (!(parts >> nameText >> typeText >> dataText) || (parts >> extra)) return false;
  std::u16string name;
  Value value;
  if (!ParseName(nameText, &name) || !ParseBytes(dataText, &value.data)) return false;
  // Ten digits hold the largest DWORD, 4294967295, and keep stoull within its range so that it
  // cannot throw. A ten-digit 4294967296 is refused by the check below.
  if (typeText.empty() || typeText.size() > 10 || typeText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const unsigned long long type = std::stoull(typeText);
  if (type > 0xFFFFFFFFull) return false;
  value.type = static_cast<DWORD>(type);
  // A repeated name replaces the earlier value.
  key->values[name] = std::move(value);
  return true;
}

}  // namespace

std::string FormatStore(const Roots& roots) {
  std::string out = std::string(kHeader) + "\n";
  for (int i = 0; i < kRootCount; ++i) AppendKey(*roots[i], kRootNames[i], &out);
  return out;
}

bool ParseStore(const std::string& text, Roots& roots) {
  std::istringstream lines(text);
  std::string line;
  // The first line must equal the header exactly, so text in another format is refused before any
  // key is read.
  if (!std::getline(lines, line) || line != kHeader) return false;
  Key* key = nullptr;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line.compare(0, 4, "key ") == 0) {
      key = ParseKeyPath(line.substr(4), roots);
      if (!key) return false;
    } else if (line.compare(0, 6, "value ") == 0) {
      // A value line before the first key line has no owner and fails the parse.
      if (!key || !ParseValue(line.substr(6), key)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace registry
