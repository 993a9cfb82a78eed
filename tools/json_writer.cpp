/*
 * Appends JSON to the caller's string and places the commas itself. Each value and key first
 * passes through BeforeValue, which consults a stack with one flag per open container and the mark
 * left by Key. Callers must balance Begin and End and follow each Key with exactly one value;
 * nothing here checks that.
 */
#include "tools/json_writer.h"

#include <cstdio>

#include "platform/utf_codec.h"

void JsonWriter::BeforeValue() {
  // A value after its key needs no comma, because Key has already placed one. For members a=1 and
  // b=2, the comma is written by the second Key, giving {"a":1,"b":2}.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // The root value has no container around it and so no separator.
  if (hasMembers_.empty()) return;
  if (hasMembers_.back()) out_->push_back(',');
  hasMembers_.back() = true;
}

void JsonWriter::Open(char bracket) {
  BeforeValue();
  out_->push_back(bracket);
  // Pushed after BeforeValue, so the new container is first recorded as a value of its parent.
  hasMembers_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  // The stack must not be empty, so an End without its Begin is not allowed.
  hasMembers_.pop_back();
  out_->push_back(bracket);
}

void JsonWriter::BeginObject() { Open('{'); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray() { Open('['); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view name) {
  BeforeValue();
  WriteQuoted(name);
  out_->push_back(':');
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  WriteQuoted(text);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  out_->append(std::to_string(value));
}

void JsonWriter::Number(int64_t value) {
  BeforeValue();
  out_->append(std::to_string(value));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_->append(value ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  out_->append("null");
}

void JsonWriter::Member(std::string_view name, std::string_view text) {
  Key(name);
  String(text);
}

void JsonWriter::Member(std::string_view name, uint64_t value) {
  Key(name);
  Number(value);
}

void JsonWriter::Member(std::string_view name, int64_t value) {
  Key(name);
  Number(value);
}

void JsonWriter::Member(std::string_view name, bool value) {
  Key(name);
  Bool(value);
}

void JsonWriter::Member(std::string_view name, std::nullptr_t) {
  Key(name);
  Null();
}

// Decodes and re-encodes each code point, escaping only quotes, backslashes and control
// characters. A line feed, 0x0a, becomes a backslash followed by u000a.
void JsonWriter::WriteQuoted(std::string_view text) {
  out_->push_back('"');
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t position = 0; position < text.size();) {
    const utf::Decoded decoded = utf::DecodeUtf8(bytes + position, text.size() - position);
    if (decoded.codePoint == '"' || decoded.codePoint == '\\') {
      out_->push_back('\\');
      out_->push_back(static_cast<char>(decoded.codePoint));
    } else if (decoded.codePoint < 0x20) {
      // Six characters and the terminating zero fit in 8.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(decoded.codePoint));
      out_->append(escaped);
    } else {
      uint8_t encoded[4];
      out_->append(reinterpret_cast<const char*>(encoded), utf::EncodeUtf8(decoded.codePoint, encoded));
    }
    position += decoded.length;
  }
  out_->push_back('"');
}
