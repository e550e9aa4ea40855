/*
 * Turns the bytes of a .reg file into a tree of keys with typed values. Parse runs the whole path:
 * the bytes are decoded, cut into lines, joined where a line continues, and handed entry by entry
 * to the key or the value parser. A key line sets the current key and the flags that the value
 * lines after it depend on, so entries must be taken in file order. The first problem stops the
 * parse through Fail, and the caller's tree and listing are written only after success.
 */
#include "platform/linux/RegFileParser.h"

#include <string.h>

#include <utility>

#include "platform/linux/Unicode.h"

namespace tevds_platform {

namespace {

const wchar_t UnicodeHeader[] = L"Windows Registry Editor Version 5.00";
const wchar_t AnsiHeader[] = L"REGEDIT4";
// Root names here must be in upper case, because ParseKey upper-cases the written root before
// comparing. Short forms such as HKLM match none of them and fail as unknown.
const wchar_t LocalMachine[] = L"HKEY_LOCAL_MACHINE";
const wchar_t* const OtherRoots[] = {L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER", L"HKEY_USERS",
                                     L"HKEY_CURRENT_CONFIG"};

// The carriage return counts as blank, so Trim also strips what SplitLines leaves of a CR LF line
// end.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; }

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         UpperCase(text.substr(0, prefix.size())) == UpperCase(prefix);
}

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// Parses 1 to `maxDigits` hex digits and nothing else.
bool ParseHexNumber(const std::wstring& text, size_t maxDigits, DWORD* number) {
  // The digit limit keeps the shifts below within a DWORD; callers pass at most 8. For example, 1f
  // gives 1, then 1 * 16 + 15 = 31.
  if (text.empty() || text.size() > maxDigits) return false;
  DWORD value = 0;
  for (wchar_t c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<DWORD>(digit);
  }
  *number = value;
  return true;
}

std::string Utf8(const std::wstring& text) { return EncodeUtf8(text.data(), text.size()); }

std::wstring DecodeFile(const std::string& content) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(content.data());
  // Without this mark the content is read as UTF-8, so a UTF-16 file must start with FF FE. The
  // size is tested first, so that short or empty content is not read past its end.
  if (content.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    return DecodeUtf16Le(bytes + 2, content.size() - 2);
  }
  const size_t skip =
      content.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return DecodeUtf8(content.data() + skip, content.size() - skip);
}

// Gives at least one line even for empty text, and ParseLines relies on that when it reads
// lines[0]. A final newline yields one more, empty line.
std::vector<std::wstring> SplitLines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    lines.push_back(text.substr(start, end == std::wstring::npos ? end : end - start));
    if (end == std::wstring::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

template <typename Step>
void RegistryTree::ForEachPart(const std::wstring& path, Step step) {
  // No step runs for the empty path, so Find and Add return Root for it; cutting it up would give
  // one empty part instead.
  if (path.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(L'\\', start);
    if (!step(path.substr(start, end == std::wstring::npos ? end : end - start))) return;
    if (end == std::wstring::npos) return;
    start = end + 1;
  }
}

size_t RegistryTree::Find(const std::wstring& path) const {
  size_t key = Root;
  ForEachPart(path, [this, &key](const std::wstring& part) {
    auto found = keys_[key].subkeys.find(part);
    key = found == keys_[key].subkeys.end() ? None : found->second;
    // Stopping here keeps None from being used as an index into keys_ for the next part.
    return key != None;
  });
  return key;
}

size_t RegistryTree::Add(const std::wstring& path) {
  size_t key = Root;
  ForEachPart(path, [this, &key](const std::wstring& part) {
    auto found = keys_[key].subkeys.find(part);
    if (found != keys_[key].subkeys.end()) {
      key = found->second;
      return true;
    }
    const size_t added = keys_.size();
    // This may move the Key objects, so keys are held as indexes and keys_[key] is looked up again
    // afterwards.
    keys_.emplace_back();
    keys_[key].subkeys.emplace(part, added);
    key = added;
    return true;
  });
  return key;
}

void RegistryTree::Remove(const std::wstring& path) {
  if (path.empty()) {
    // The root is emptied in place, since index 0 must stay valid.
    keys_[Root] = Key();
    return;
  }
  const size_t slash = path.rfind(L'\\');
  const size_t parent = slash == std::wstring::npos ? Root : Find(path.substr(0, slash));
  if (parent == None) return;
  // Unlinks the key from its parent but leaves its slot in keys_, so the indexes of other keys
  // still hold. Removing A\B finds A and erases B there; an absent B changes nothing.
  keys_[parent].subkeys.erase(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

bool RegFileParser::Parse(const std::string& content, RegistryTree* tree, std::string* error,
                          std::vector<TevRegFileValue>* listing) {
  RegFileParser parser;
  std::vector<TevRegFileValue> lines;
  if (listing != nullptr) parser.listing_ = &lines;
  if (!parser.ParseLines(SplitLines(DecodeFile(content)))) {
    if (error != nullptr) *error = parser.error_;
    return false;
  }
  // Must run before the move below, because it looks the listed values up in tree_.
  if (listing != nullptr) parser.KeepListedValuesOfKeys(&lines);
  *tree = std::move(parser.tree_);
  if (listing != nullptr) *listing = std::move(lines);
  return true;
}

bool RegFileParser::ParseLines(const std::vector<std::wstring>& lines) {
  lineNumber_ = 1;
  const std::wstring header = Trim(lines[0]);
  if (header != UnicodeHeader && header != AnsiHeader) {
    return Fail(
        "not a registry file: the first line must be \"Windows Registry Editor "
        "Version 5.00\" or \"REGEDIT4\"");
  }
  // The header decides this, not the encoding of the file: a version 5 file saved as UTF-8 still
  // has its hex text read as UTF-16LE.
  unicode_ = header == UnicodeHeader;
  for (size_t i = 1; i < lines.size(); ++i) {
    lineNumber_ = i + 1;
    std::wstring entry = Trim(lines[i]);
    // Comments are skipped before lines are joined, so a comment ending in '\' does not swallow
    // the next line.
    if (entry.empty() || entry[0] == L';') continue;
    while (!entry.empty() && entry.back() == L'\\') {
      entry.pop_back();
      if (i + 1 < lines.size()) entry += Trim(lines[++i]);
    }
    if (!ParseEntry(entry)) return false;
  }
  return true;
}

bool RegFileParser::ParseEntry(const std::wstring& entry) {
  if (entry[0] == L'[') return ParseKey(entry);
  if (entry[0] == L'"' || entry[0] == L'@') return ParseValue(entry);
  return Fail("neither a key, a value nor a comment: \"" + Utf8(entry) + "\"");
}

bool RegFileParser::ParseKey(const std::wstring& entry) {
  if (entry.back() != L']') return Fail("key line without a closing ']'");
  // A lone '[' has failed the check above, so the entry has at least two characters and the
  // subtraction cannot wrap.
  std::wstring name = entry.substr(1, entry.size() - 2);
  const bool deleted = !name.empty() && name[0] == L'-';
  if (deleted) name.erase(0, 1);
  while (!name.empty() && name.back() == L'\\') name.pop_back();
  if (name.empty()) return Fail("empty key name");
  const size_t slash = name.find(L'\\');
  const std::wstring root = UpperCase(name.substr(0, slash));
  const std::wstring path = slash == std::wstring::npos ? L"" : UpperCase(name.substr(slash + 1));
  // Set before the root is judged, so that values under other standard roots or deleted keys are
  // accepted and checked, then dropped.
  inKey_ = true;
  keepValues_ = false;
  if (root != LocalMachine) {
    for (const wchar_t* other : OtherRoots) {
      if (root == other) return true;
    }
    return Fail("unknown root key \"" + Utf8(name.substr(0, slash)) + "\"");
  }
  if (deleted) {
    tree_.Remove(path);
    return true;
  }
  currentKey_ = tree_.Add(path);
  currentKeyAsWritten_ = slash == std::wstring::npos ? L"" : name.substr(slash + 1);
  keepValues_ = true;
  return true;
}

bool RegFileParser::ParseValue(const std::wstring& entry) {
  if (!inKey_) return Fail("value before the first key");
  std::wstring name;
  // For '@' the name stays empty, which is the name of the default value, and reading goes on just
  // past that character.
  size_t at = 1;
  if (entry[0] == L'"') {
    at = 0;
    if (!ParseQuoted(entry, &at, &name)) return false;
  }
  while (at < entry.size() && IsBlank(entry[at])) ++at;
  if (at == entry.size() || entry[at] != L'=') return Fail("expected '=' after the value name");
  const std::wstring data = Trim(entry.substr(at + 1));
  const std::wstring key = UpperCase(name);
  if (data == L"-") {
    if (keepValues_) tree_.MutableValues(currentKey_).erase(key);
    return true;
  }
  RegistryValue value;
  // Parsed even when the value will be dropped, so bad data under another root still fails the
  // file.
  if (!ParseData(data, &value)) return false;
  if (!keepValues_) return true;
  // Must come before the move below, which takes the data out of value.
  if (listing_ != nullptr) Record(name, value, data);
  tree_.MutableValues(currentKey_)[key] = std::move(value);
  return true;
}

// Expects *at on the opening quote and leaves it just past the closing one, so the caller can
// check what follows. For "a\"b" it appends a"b to the text and moves *at from 0 to 6.
bool RegFileParser::ParseQuoted(const std::wstring& entry, size_t* at, std::wstring* text) {
  for (size_t i = *at + 1; i < entry.size(); ++i) {
    if (entry[i] == L'"') {
      *at = i + 1;
      return true;
    }
    if (entry[i] == L'\\') {
      if (i + 1 == entry.size() || (entry[i + 1] != L'\\' && entry[i + 1] != L'"')) {
        return Fail("unknown escape in a quoted text (only \\\\ and \\\" are known)");
      }
      ++i;
    }
    text->push_back(entry[i]);
  }
  return Fail("quoted text without its closing '\"'");
}

bool RegFileParser::ParseData(const std::wstring& data, RegistryValue* value) {
  if (!data.empty() && data[0] == L'"') {
    size_t at = 0;
    std::wstring text;
    if (!ParseQuoted(data, &at, &text)) return false;
    if (at != data.size()) return Fail("unexpected text after the closing '\"'");
    value->type = REG_SZ;
    text.push_back(L'\0');
    StoreText(text, value);
    return true;
  }
  if (StartsWithNoCase(data, L"dword:")) {
    DWORD number = 0;
    if (!ParseHexNumber(data.substr(6), 8, &number)) {
      return Fail("a dword value needs 1 to 8 hex digits");
    }
    value->type = REG_DWORD;
    // Lowest byte first: dword:12345678 is stored as 78 56 34 12.
    value->data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                   static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
    return true;
  }
  if (!StartsWithNoCase(data, L"hex")) return Fail("unrecognised value data");
  size_t at = 3;
  value->type = REG_BINARY;
  if (at < data.size() && data[at] == L'(') {
    // In hex(2): the digits between index 3 and the ')' at 5 are read as hexadecimal, giving type
    // 2, and the colon is then expected at 6.
    const size_t close = data.find(L')', at);
    if (close == std::wstring::npos ||
        !ParseHexNumber(data.substr(at + 1, close - at - 1), 8, &value->type)) {
      return Fail("hex(N) needs a type number N of 1 to 8 hex digits");
    }
    at = close + 1;
  }
  if (at == data.size() || data[at] != L':') return Fail("expected ':' after hex");
  std::vector<BYTE> bytes;
  if (!ParseHexBytes(data.substr(at + 1), &bytes)) return false;
  if (value->type != REG_SZ && value->type != REG_EXPAND_SZ && value->type != REG_MULTI_SZ) {
    value->data = std::move(bytes);
    return true;
  }
  const char* narrow = reinterpret_cast<const char*>(bytes.data());
  StoreText(unicode_ ? DecodeUtf16Le(bytes.data(), bytes.size()) : DecodeUtf8(narrow, bytes.size()),
            value);
  return true;
}

bool RegFileParser::ParseHexBytes(const std::wstring& list, std::vector<BYTE>* bytes) {
  // Nothing after the colon is a valid empty value, but an empty item in a list is not: 01, fails
  // on the missing byte after its comma.
  if (Trim(list).empty()) return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(L',', start);
    const std::wstring item =
        Trim(list.substr(start, comma == std::wstring::npos ? comma : comma - start));
    DWORD byte = 0;
    if (!ParseHexNumber(item, 2, &byte)) return Fail("bad hex byte \"" + Utf8(item) + "\"");
    bytes->push_back(static_cast<BYTE>(byte));
    if (comma == std::wstring::npos) return true;
    start = comma + 1;
  }
}

void RegFileParser::StoreText(const std::wstring& text, RegistryValue* value) const {
  // The size is in bytes: where wchar_t has 4 bytes, AB with its NUL takes 12.
  value->data.resize(text.size() * sizeof(wchar_t));
  if (!text.empty()) memcpy(value->data.data(), text.data(), value->data.size());
}

void RegFileParser::Record(const std::wstring& name, const RegistryValue& value,
                           const std::wstring& data) {
  // Here data is the text as written after '=', with continued lines joined, while value.data
  // holds the converted bytes.
  listing_->push_back(
      TevRegFileValue{currentKeyAsWritten_, name, value.type, value.data, data, lineNumber_});
}

// A value listed for a line counts only when no later line set it again or deleted
// it (itself or its key) and its key still holds exactly that value.
void RegFileParser::KeepListedValuesOfKeys(std::vector<TevRegFileValue>* listing) const {
  std::vector<TevRegFileValue> kept;
  for (size_t i = 0; i < listing->size(); ++i) {
    const TevRegFileValue& entry = (*listing)[i];
    const std::wstring key = UpperCase(entry.key);
    const std::wstring name = UpperCase(entry.name);
    bool setLater = false;
    for (size_t j = i + 1; j < listing->size() && !setLater; ++j) {
      // Both sides are upper-cased because the listing keeps names as written, and two lines may
      // spell the same key differently.
      setLater = UpperCase((*listing)[j].key) == key && UpperCase((*listing)[j].name) == name;
    }
    if (setLater) continue;
    const size_t found = tree_.Find(key);
    if (found == RegistryTree::None) continue;
    const RegistryValues& values = tree_.Values(found);
    const auto value = values.find(name);
    // The value can be missing although its key exists, when the key was deleted and then listed
    // again without it.
    if (value == values.end() || value->second.type != entry.type ||
        value->second.data != entry.data) {
      continue;
    }
    kept.push_back(entry);
  }
  *listing = std::move(kept);
}

// Returns false so that callers can report a problem and leave in one statement.
bool RegFileParser::Fail(const std::string& problem) {
  error_ = "line " + std::to_string(lineNumber_) + ": " + problem;
  return false;
}

}  // namespace tevds_platform
