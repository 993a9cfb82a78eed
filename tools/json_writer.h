// Compact JSON text, written value by value. Strings are taken as UTF-8; any
// ill-formed sequence is written as U+FFFD, so the output is always valid JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the open object.
  void Key(std::string_view name);

  void String(std::string_view text);
  void Number(uint64_t value);
  void Number(int64_t value);
  void Bool(bool value);
  void Null();

  // A member of the open object: its name, then the value (null when absent).
  void Member(std::string_view name, std::string_view text);
  void Member(std::string_view name, const char* text) { Member(name, std::string_view(text)); }
  void Member(std::string_view name, uint64_t value);
  void Member(std::string_view name, int64_t value);
  void Member(std::string_view name, bool value);
  template <typename T>
  void Member(std::string_view name, const std::optional<T>& value) {
    if (value) Member(name, *value);
    else Member(name, nullptr);
  }
  void Member(std::string_view name, std::nullptr_t);

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void WriteQuoted(std::string_view text);

  std::string* out_;
  std::vector<bool> hasMembers_;  // per open container: whether a value was written in it
  bool afterKey_ = false;
};
