// Registry scripts applied to the registry.
#include "platform/com_support.h"

#include <new>
#include <string>
#include <vector>

#include "platform/utf_codec.h"
#include "platform/wide_text.h"

namespace {

// ---- Tokens: words separated by white space, or strings in single quotes.

struct Token {
  std::string text;
  // Keeps '{' or 'val' in quotes apart from the bare word, which is punctuation or a keyword.
  bool quoted = false;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// False for a string without its closing quote.
bool Tokenize(const char* script, size_t length, std::vector<Token>& tokens) {
  size_t at = 0;
  // Only white space ends a word, so `CLSID{` is one token, and a quote opens a string only at the
  // start of a token.
  while (at < length) {
    if (IsSpace(script[at])) {
      ++at;
      continue;
    }
    Token token;
    if (script[at] == '\'') {
      token.quoted = true;
      for (++at;; ++at) {
        if (at >= length) return false;
        if (script[at] != '\'') {
          token.text += script[at];
        } else if (at + 1 < length && script[at + 1] == '\'') {
          // A doubled quote stands for one and the string goes on: 'it''s' gives it's.
          token.text += '\'';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    } else {
      while (at < length && !IsSpace(script[at])) token.text += script[at++];
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// ---- The parsed script.

enum class Removal { kNormal, kForce, kNever };

struct ScriptValue {
  WideString name;  // empty: the key's default value
  WideString data;
};

// One key with everything beneath it. A default value sits in `values` under an empty name, beside
// the named ones.
struct ScriptKey {
  WideString name;
  Removal removal = Removal::kNormal;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

struct ScriptRoot {
  HKEY root;
  std::vector<ScriptKey> keys;
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Keywords and root names compare without regard to letter case.
bool SameWord(const Token& token, const char* word) {
  if (token.quoted) return false;
  size_t at = 0;
  for (; word[at]; ++at)
    if (at >= token.text.size() || LowerAscii(token.text[at]) != LowerAscii(word[at])) return false;
  // All of `word` matched; the length check turns away longer tokens, such as `value` for `val`.
  return at == token.text.size();
}

// Null for any other word, which the parser takes as a syntax error.
HKEY RootNamed(const Token& token) {
  if (SameWord(token, "HKCR") || SameWord(token, "HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
  if (SameWord(token, "HKCU") || SameWord(token, "HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
  if (SameWord(token, "HKLM") || SameWord(token, "HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
  return nullptr;
}

// Counts the units in a first pass and fills the string in a second. The encoder goes through
// char16_t because WCHAR may be a different type; a code point above U+FFFF, such as U+1F600,
// takes two units.
WideString Widen(const std::string& text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto encode = [](char32_t codePoint, WCHAR* out) {
    char16_t units[2];
    const size_t count = utf::EncodeUtf16(codePoint, units);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<WCHAR>(units[i]);
    return count;
  };
  WideString wide(utf::Transcode(bytes, text.size(), static_cast<WCHAR*>(nullptr), 0, utf::DecodeUtf8, encode),
                  WIDE('\0'));
  utf::Transcode(bytes, text.size(), wide.data(), wide.size(), utf::DecodeUtf8, encode);
  return wide;
}

// Recursive descent over the tokens, with `at_` as the one shared position: ParseBody and ParseKey
// call each other for nested keys. After a false return the output may be partly filled and must
// be dropped. The tokens and the module path are not copied, so they must outlive the parser.
class ScriptParser {
 public:
  ScriptParser(const std::vector<Token>& tokens, const char* modulePath) : tokens_(tokens), modulePath_(modulePath) {}

  bool Parse(std::vector<ScriptRoot>& roots) {
    while (at_ < tokens_.size()) {
      ScriptRoot root{RootNamed(tokens_[at_++]), {}};
      // The null `values` means that a root holds keys only: a `val` directly beneath it fails the
      // parse.
      if (!root.root || !Take("{") || !ParseBody(root.keys, nullptr)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

 private:
  // The keys (and, where `values` is given, the values) up to the closing brace.
  bool ParseBody(std::vector<ScriptKey>& keys, std::vector<ScriptValue>* values) {
    for (;;) {
      if (at_ >= tokens_.size()) return false;
      if (SameWord(tokens_[at_], "}")) {
        ++at_;
        return true;
      }
      // A bare `val` always starts a value here; a key of that name has to be quoted.
      if (SameWord(tokens_[at_], "val")) {
        ++at_;
        ScriptValue value;
        if (!values || !TakeName(value.name) || !Take("=") || !TakeString(value.data)) return false;
        values->push_back(std::move(value));
        continue;
      }
      ScriptKey key;
      if (!ParseKey(key)) return false;
      keys.push_back(std::move(key));
    }
  }

  // [ForceRemove | NoRemove] name [= s 'default'] [{ body }]
  bool ParseKey(ScriptKey& key) {
    // The caller has checked that a token is left at `at_`. After a modifier that may no longer
    // hold, so TakeName checks again.
    if (SameWord(tokens_[at_], "ForceRemove")) {
      key.removal = Removal::kForce;
      ++at_;
    } else if (SameWord(tokens_[at_], "NoRemove")) {
      key.removal = Removal::kNever;
      ++at_;
    }
    // An empty name would address the parent key itself in the registry calls, so '' is refused
    // here. For a `val` it is allowed and means the default value.
    if (!TakeName(key.name) || key.name.empty()) return false;
    if (Peek("=")) {
      ScriptValue value;
      if (!Take("=") || !TakeString(value.data)) return false;
      key.values.push_back(std::move(value));
    }
    // The body is optional: without a brace the key ends here and the next token belongs to the
    // enclosing body.
    if (Peek("{")) return Take("{") && ParseBody(key.subkeys, &key.values);
    return true;
  }

  bool Peek(const char* word) const { return at_ < tokens_.size() && SameWord(tokens_[at_], word); }

  bool Take(const char* word) {
    if (!Peek(word)) return false;
    ++at_;
    return true;
  }

  // A key or value name: a quoted string or a word that is not punctuation.
  bool TakeName(WideString& name) {
    // Quoted punctuation passes as a name, since Peek matches bare words only.
    if (at_ >= tokens_.size() || Peek("{") || Peek("}") || Peek("=")) return false;
    return Expand(tokens_[at_++].text, name);
  }

  // s 'text'
  bool TakeString(WideString& data) {
    if (!Take("s") || at_ >= tokens_.size() || !tokens_[at_].quoted) return false;
    return Expand(tokens_[at_++].text, data);
  }

  // Replaces %MODULE% and %%; any other use of % fails.
  bool Expand(const std::string& text, WideString& expanded) const {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
      if (text[at] != '%') {
        out += text[at];
        continue;
      }
      // The next % closes the name. In 100%% the name between the two is empty, giving 100%; a
      // single % has no partner and fails.
      const size_t end = text.find('%', at + 1);
      if (end == std::string::npos) return false;
      const std::string name = text.substr(at + 1, end - at - 1);
      if (name.empty()) {
        out += '%';
      } else if (name == "MODULE") {
        // The path goes straight to the output and is not scanned again, so a % in it stays as it
        // is.
        out += modulePath_;
      } else {
        return false;
      }
      at = end;
    }
    // Widening comes last, so the script text and the module path are both read as UTF-8.
    // Searching the bytes for % is sound because UTF-8 never uses that byte inside a longer
    // sequence.
    expanded = Widen(out);
    return true;
  }

  const std::vector<Token>& tokens_;
  const char* modulePath_;
  size_t at_ = 0;
};

// ---- Applying the script.

class KeyHandle {
 public:
  KeyHandle() = default;
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() { Close(); }
  // For a registry call to fill. Use it only while no key is held, or the earlier handle is
  // overwritten without being closed.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }
  void Close() {
    if (key_) RegCloseKey(key_);
    // Makes a second Close harmless, as when the destructor follows an explicit one.
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

bool Removed(LSTATUS status) { return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND; }

// The registry calls take a null name for the key's default value.
const WCHAR* ValueName(const ScriptValue& value) { return value.name.empty() ? nullptr : value.name.c_str(); }

// Creates the key, then its values, then its subkeys through the open handle, so a parent always
// exists before its children. It stops at the first failure and leaves the undoing to WriteScript.
HRESULT WriteKey(HKEY parent, const ScriptKey& key) {
  if (key.removal == Removal::kForce) {
    const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    if (!Removed(status)) return HRESULT_FROM_WIN32(status);
  }
  KeyHandle handle;
  // Opens the key if it already exists, so without ForceRemove, values and subkeys that the script
  // does not name survive.
  LSTATUS status = RegCreateKeyExW(parent, key.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                   nullptr, handle.Out(), nullptr);
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  for (const ScriptValue& value : key.values) {
    // REG_SZ data: the text and its terminator, in bytes.
    const auto bytes = static_cast<DWORD>((value.data.size() + 1) * sizeof(WCHAR));
    status = RegSetValueExW(handle.Get(), ValueName(value), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(value.data.c_str()), bytes);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  }
  for (const ScriptKey& subkey : key.subkeys) {
    const HRESULT result = WriteKey(handle.Get(), subkey);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

// Declared ahead because RemoveContents and RemoveKey call each other down the tree.
HRESULT RemoveKey(HKEY parent, const ScriptKey& key);

// Removes the script's subkeys and named values of `key`; keeps going after a
// failure and returns the first one.
HRESULT RemoveContents(HKEY key, const std::vector<ScriptKey>& subkeys, const std::vector<ScriptValue>& values) {
  HRESULT first = S_OK;
  for (const ScriptKey& subkey : subkeys) {
    const HRESULT result = RemoveKey(key, subkey);
    if (FAILED(result) && SUCCEEDED(first)) first = result;
  }
  for (const ScriptValue& value : values) {
    if (value.name.empty()) continue;  // the default value goes with its key
    const LSTATUS status = RegDeleteValueW(key, value.name.c_str());
    if (!Removed(status) && SUCCEEDED(first)) first = HRESULT_FROM_WIN32(status);
  }
  return first;
}

HRESULT RemoveKey(HKEY parent, const ScriptKey& key) {
  if (key.removal == Removal::kForce) {
    const LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
    return Removed(status) ? S_OK : HRESULT_FROM_WIN32(status);
  }
  KeyHandle handle;
  const LSTATUS status = RegOpenKeyExW(parent, key.name.c_str(), 0, KEY_ALL_ACCESS, handle.Out());
  // With the key missing, nothing the script put beneath it can be left either.
  if (status == ERROR_FILE_NOT_FOUND) return S_OK;
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  // The contents go first, because the key can be deleted only once its subkeys are gone. A
  // NoRemove key stays itself but still loses the subkeys and values that the script names.
  const HRESULT result = RemoveContents(handle.Get(), key.subkeys, key.values);
  // Windows removes a deleted key only when its last handle is closed, so this one is given up
  // before the delete.
  handle.Close();
  // RegDeleteKeyW refuses a key that still has subkeys: keys someone else
  // put beneath it keep it alive, which is not a failure.
  if (key.removal == Removal::kNormal && SUCCEEDED(result)) RegDeleteKeyW(parent, key.name.c_str());
  return result;
}

HRESULT RemoveScript(const std::vector<ScriptRoot>& roots) {
  HRESULT first = S_OK;
  for (const ScriptRoot& root : roots) {
    // Roots are predefined keys: their contents are removed, never the roots themselves, and they
    // carry no script values.
    const HRESULT result = RemoveContents(root.root, root.keys, {});
    if (FAILED(result) && SUCCEEDED(first)) first = result;
  }
  return first;
}

HRESULT WriteScript(const std::vector<ScriptRoot>& roots) {
  for (const ScriptRoot& root : roots) {
    for (const ScriptKey& key : root.keys) {
      const HRESULT result = WriteKey(root.root, key);
      if (FAILED(result)) {
        // Covers the whole script, not only the keys reached so far; those never written count as
        // removed. Its result is dropped so that the caller gets the failure that stopped the
        // registration.
        RemoveScript(roots);  // leave no half registration behind
        return result;
      }
    }
  }
  return S_OK;
}

}  // namespace

PLATFORM_API HRESULT ProcessRegistryScript(const char* script, size_t length, const char* modulePath,
                                           bool registering) {
  if (!script || !modulePath) return E_POINTER;
  try {
    std::vector<Token> tokens;
    std::vector<ScriptRoot> roots;
    // Parsing is complete before the first registry call. An empty script has no roots and
    // succeeds without doing anything.
    if (!Tokenize(script, length, tokens) || !ScriptParser(tokens, modulePath).Parse(roots)) return E_FAIL;
    return registering ? WriteScript(roots) : RemoveScript(roots);
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a result code, so the exception does not leave through
    // the API.
    return E_OUTOFMEMORY;
  }
}
