/*
 * Appends JSON to one string while a stack records, for each open array or object, whether it is
 * still empty. Each key or value passes through BeforeValue, which uses the top of that stack to
 * decide on a comma and a new line. A key sets a flag that makes the next value skip this step, so
 * the pair counts as one element.
 */
#include "tools/tevds/JsonWriter.h"

#include <stdio.h>

void JsonWriter::BeginArray() { Open('['); }

void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::BeginObject() { Open('{'); }

void JsonWriter::EndObject() { Close('}'); }

void JsonWriter::Key(const std::string& name) {
  BeforeValue();
  text_ += Quote(name) + ": ";
  afterKey_ = true;
}

void JsonWriter::String(const std::string& value) {
  BeforeValue();
  text_ += Quote(value);
}

void JsonWriter::Integer(long long value) {
  BeforeValue();
  text_ += std::to_string(value);
}

void JsonWriter::Integer(std::optional<long long> value) {
  if (value) {
    Integer(*value);
  } else {
    Null();
  }
}

void JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
}

std::string JsonWriter::Quote(const std::string& value) {
  std::string quoted = "\"";
  for (const char c : value) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escape[8];
          snprintf(escape, sizeof(escape), "\\u%04x", static_cast<unsigned>(c));
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  return quoted + "\"";
}

// A value after a key follows on the key's line; any other starts a new element.
void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (empty_.empty()) return;
  if (!empty_.back()) text_ += ",";
  empty_.back() = false;
  NewLine();
}

void JsonWriter::Open(char bracket) {
  // Must come before the push, so that the comma and indentation are those of the enclosing level.
  BeforeValue();
  text_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  const bool wasEmpty = empty_.back();
  // Popping before NewLine puts the bracket at its parent's indentation. The stack must not be
  // empty here, so each Close needs its matching Open.
  empty_.pop_back();
  if (!wasEmpty) NewLine();
  text_ += bracket;
  if (empty_.empty()) text_ += "\n";
}

void JsonWriter::NewLine() {
  if (layout_ == Indented) text_ += "\n" + std::string(2 * empty_.size(), ' ');
}
