#include "tests/tools/json_value.h"

#include <cstdlib>

namespace tooltest {

namespace {

const Json kNull;

// The length of the well-formed UTF-8 sequence at text[0], or 0.
size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (byte(i) < (i == 1 ? low : 0x80) || byte(i) > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void AppendUtf8(uint32_t codePoint, std::string* out) {
  if (codePoint < 0x80) {
    out->push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

}  // namespace

class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : text_(text) {}

  std::optional<Json> Document(std::string* error) {
    Json value;
    SkipSpace();
    if (!Value(&value, 0)) {
      *error = error_ + " at byte " + std::to_string(position_);
      return std::nullopt;
    }
    SkipSpace();
    if (position_ != text_.size()) {
      *error = "text after the value at byte " + std::to_string(position_);
      return std::nullopt;
    }
    return value;
  }

 private:
  bool Fail(const char* what) {
    error_ = what;
    return false;
  }
  void SkipSpace() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                         text_[position_] == '\n' || text_[position_] == '\r'))
      ++position_;
  }
  bool Literal(std::string_view word) {
    if (text_.substr(position_, word.size()) != word) return Fail("bad literal");
    position_ += word.size();
    return true;
  }

  bool Value(Json* value, int depth) {
    if (depth > 64) return Fail("nested too deeply");
    if (position_ >= text_.size()) return Fail("value expected");
    const char c = text_[position_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value->type_ = Json::Type::String;
      return String(&value->text_);
    }
    if (c == 't' || c == 'f') {
      value->type_ = Json::Type::Bool;
      value->boolean_ = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') return Literal("null");
    return Number(value);
  }

  bool Number(Json* value) {
    const size_t start = position_;
    const auto digits = [&] {
      const size_t first = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ - first;
    };
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    const size_t integerStart = position_;
    const size_t integerDigits = digits();
    if (integerDigits == 0) return Fail("number expected");
    if (integerDigits > 1 && text_[integerStart] == '0') return Fail("leading zero");
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (digits() == 0) return Fail("fraction digits expected");
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      if (digits() == 0) return Fail("exponent digits expected");
    }
    value->type_ = Json::Type::Number;
    value->text_ = std::string(text_.substr(start, position_ - start));
    return true;
  }

  bool Hex4(uint32_t* unit) {
    if (position_ + 4 > text_.size()) return Fail("short \\u escape");
    *unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                       : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return Fail("bad \\u escape");
      *unit = *unit * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }

  bool Escape(std::string* out) {
    if (position_ >= text_.size()) return Fail("short escape");
    const char c = text_[position_++];
    switch (c) {
      case '"': case '\\': case '/': out->push_back(c); return true;
      case 'b': out->push_back('\b'); return true;
      case 'f': out->push_back('\f'); return true;
      case 'n': out->push_back('\n'); return true;
      case 'r': out->push_back('\r'); return true;
      case 't': out->push_back('\t'); return true;
      case 'u': break;
      default: return Fail("bad escape");
    }
    uint32_t unit = 0;
    if (!Hex4(&unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Fail("lone low surrogate");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      uint32_t low = 0;
      if (text_.substr(position_, 2) != "\\u") return Fail("lone high surrogate");
      position_ += 2;
      if (!Hex4(&low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return Fail("lone high surrogate");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    AppendUtf8(unit, out);
    return true;
  }

  bool String(std::string* out) {
    ++position_;  // the opening quote
    for (;;) {
      if (position_ >= text_.size()) return Fail("unterminated string");
      const char c = text_[position_];
      if (c == '"') {
        ++position_;
        return true;
      }
      if (static_cast<uint8_t>(c) < 0x20) return Fail("raw control character in a string");
      if (c == '\\') {
        ++position_;
        if (!Escape(out)) return false;
        continue;
      }
      const size_t length = Utf8SequenceLength(text_.substr(position_));
      if (length == 0) return Fail("ill-formed UTF-8 in a string");
      out->append(text_.substr(position_, length));
      position_ += length;
    }
  }

  // The items of an array or the members of an object, up to `close`.
  template <typename ReadItem>
  bool List(char close, const char* separatorExpected, ReadItem readItem) {
    ++position_;  // the opening bracket
    SkipSpace();
    if (position_ < text_.size() && text_[position_] == close) {
      ++position_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (!readItem()) return false;
      SkipSpace();
      if (position_ >= text_.size()) return Fail("unterminated array or object");
      const char c = text_[position_++];
      if (c == close) return true;
      if (c != ',') return Fail(separatorExpected);
    }
  }

  bool Array(Json* value, int depth) {
    value->type_ = Json::Type::Array;
    return List(']', "',' or ']' expected", [&] {
      Json item;
      if (!Value(&item, depth + 1)) return false;
      value->items_.push_back(std::move(item));
      return true;
    });
  }

  bool Object(Json* value, int depth) {
    value->type_ = Json::Type::Object;
    return List('}', "',' or '}' expected", [&] {
      if (position_ >= text_.size() || text_[position_] != '"') return Fail("member name expected");
      std::string key;
      if (!String(&key)) return false;
      SkipSpace();
      if (position_ >= text_.size() || text_[position_++] != ':') return Fail("':' expected");
      SkipSpace();
      Json member;
      if (!Value(&member, depth + 1)) return false;
      value->members_.emplace_back(std::move(key), std::move(member));
      return true;
    });
  }

  std::string_view text_;
  size_t position_ = 0;
  std::string error_;
};

std::optional<Json> Json::Parse(std::string_view text, std::string* error) { return JsonParser(text).Document(error); }

std::optional<std::vector<Json>> Json::ParseLines(std::string_view text, std::string* error) {
  std::vector<Json> values;
  size_t line = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++line;
    if (end > start) {
      std::optional<Json> value = Parse(text.substr(start, end - start), error);
      if (!value) {
        *error = "line " + std::to_string(line) + ": " + *error;
        return std::nullopt;
      }
      values.push_back(std::move(*value));
    }
    start = end + 1;
  }
  return values;
}

int64_t Json::Int() const { return type_ == Type::Number ? std::strtoll(text_.c_str(), nullptr, 10) : 0; }

const Json& Json::operator[](size_t index) const { return index < items_.size() ? items_[index] : kNull; }

const Json& Json::operator[](const std::string& key) const {
  for (const auto& [name, value] : members_)
    if (name == key) return value;
  return kNull;
}

bool Json::Has(const std::string& key) const {
  for (const auto& member : members_)
    if (member.first == key) return true;
  return false;
}

std::vector<std::string> Json::Keys() const {
  std::vector<std::string> keys;
  for (const auto& member : members_) keys.push_back(member.first);
  return keys;
}

}  // namespace tooltest
