// JsonWriter: builds JSON text (RFC 8259), indented two spaces a level, or all on
// one line (for a stream of one object a line).
//
// Calls must nest properly: inside an object every value follows a Key. Strings are
// UTF-8; quotation marks, reverse solidi and control characters are escaped.
#ifndef TEVDS_TOOLS_TEVDS_JSONWRITER_H_
#define TEVDS_TOOLS_TEVDS_JSONWRITER_H_

#include <optional>
#include <string>
#include <vector>

class JsonWriter {
 public:
  enum Layout { Indented, OneLine };
  explicit JsonWriter(Layout layout = Indented) : layout_(layout) {}

  void BeginArray();
  void EndArray();
  void BeginObject();
  void EndObject();
  void Key(const std::string& name);
  void String(const std::string& value);
  void Integer(long long value);
  // The number, or null when there is none.
  void Integer(std::optional<long long> value);
  void Null();

  // The text written so far.
  const std::string& text() const { return text_; }

  // `value` as a JSON string literal, with its quotation marks.
  static std::string Quote(const std::string& value);

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void NewLine();

  Layout layout_;
  std::string text_;
  // For each open array or object: whether it holds no element yet.
  std::vector<bool> empty_;
  bool afterKey_ = false;
};

#endif  // TEVDS_TOOLS_TEVDS_JSONWRITER_H_
