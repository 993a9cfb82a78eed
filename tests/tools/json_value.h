// A strict JSON reader for checking the tool's output: it refuses anything
// RFC 8259 refuses (raw control characters in strings, ill-formed UTF-8,
// trailing commas, bad escapes), so a test that parses output also checks it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tooltest {

class Json {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };

  // The one value that `text` holds (surrounding white space allowed).
  static std::optional<Json> Parse(std::string_view text, std::string* error);
  // One value per non-empty line.
  static std::optional<std::vector<Json>> ParseLines(std::string_view text, std::string* error);

  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::Null; }
  bool Bool() const { return boolean_; }
  int64_t Int() const;  // a number written as an integer
  const std::string& Str() const { return text_; }  // a string (UTF-8), or a number's text
  size_t Size() const { return type_ == Type::Array ? items_.size() : members_.size(); }
  const Json& operator[](size_t index) const;
  const Json& operator[](const std::string& key) const;  // a null value when absent
  bool Has(const std::string& key) const;
  std::vector<std::string> Keys() const;

 private:
  friend class JsonParser;
  Type type_ = Type::Null;
  bool boolean_ = false;
  std::string text_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace tooltest
