// RegFileParser: reads the content of a registry export file (.reg) into the keys
// and values it holds under HKEY_LOCAL_MACHINE.
//
// The accepted format is the one regedit writes: the header line "Windows Registry
// Editor Version 5.00" (UTF-16LE with BOM, or UTF-8 with or without BOM) or
// "REGEDIT4" (UTF-8), then [KEY] and [-KEY] lines, "name"=... and @=... value lines,
// ';' comment lines, blank lines, and lines ending in '\' that continue on the next
// line. Keys under the other standard roots are parsed and left out. Names are
// stored upper-cased (UpperCase) so that lookups are case-insensitive. A key that
// is listed implies its parent keys, as importing the file would create them.
// Memory and time are linear in the length of the file.
//
// Values of the text types are stored as wchar_t units: quoted strings with a
// terminating NUL added; hex(1), hex(2) and hex(7) data decoded from UTF-16LE bytes
// (from the 8-bit, here UTF-8, bytes of a REGEDIT4 file) exactly as listed.
#ifndef TEVDS_PLATFORM_LINUX_REGFILEPARSER_H_
#define TEVDS_PLATFORM_LINUX_REGFILEPARSER_H_

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "platform/Platform.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

struct RegistryValue {
  DWORD type;
  std::vector<BYTE> data;
};
// Values by upper-cased name; the default value has the empty name.
typedef std::map<std::wstring, RegistryValue> RegistryValues;

// The keys below HKEY_LOCAL_MACHINE as a tree. Each key is held once, with its own
// name part, its values and its subkeys, so that a file costs memory in proportion
// to its length however deep its key paths go. Keys are named by index; Root is
// HKEY_LOCAL_MACHINE itself. Paths are upper-cased parts separated by '\' ("" for
// the root).
class RegistryTree {
 public:
  static constexpr size_t Root = 0;
  static constexpr size_t None = static_cast<size_t>(-1);

  RegistryTree() : keys_(1) {}

  // The key at `path`; None when there is none.
  size_t Find(const std::wstring& path) const;
  const RegistryValues& Values(size_t key) const { return keys_[key].values; }

  // The key at `path`, created with every missing key on the way.
  size_t Add(const std::wstring& path);
  RegistryValues& MutableValues(size_t key) { return keys_[key].values; }
  // Removes the key at `path` with everything below it; for the root, every key and
  // value. (Removed keys stay allocated until the tree goes: at most what the file
  // listed.)
  void Remove(const std::wstring& path);

 private:
  struct Key {
    RegistryValues values;
    std::map<std::wstring, size_t> subkeys;
  };
  // Calls `step` with each part of `path` in order; stops when it returns false.
  template <typename Step>
  static void ForEachPart(const std::wstring& path, Step step);

  std::vector<Key> keys_;
};

class RegFileParser {
 public:
  // Parses `content`, the bytes of a whole file. True with the keys in *tree; or
  // false with the first problem in *error, as "line N: what is wrong". With a
  // `listing`, also lists the values that the keys hold in the end, each with the
  // line that set it last, in the order of those lines.
  static bool Parse(const std::string& content, RegistryTree* tree, std::string* error,
                    std::vector<TevRegFileValue>* listing = nullptr);

 private:
  RegFileParser() = default;

  bool ParseLines(const std::vector<std::wstring>& lines);
  bool ParseEntry(const std::wstring& entry);
  bool ParseKey(const std::wstring& entry);
  bool ParseValue(const std::wstring& entry);
  bool ParseQuoted(const std::wstring& entry, size_t* at, std::wstring* text);
  bool ParseData(const std::wstring& data, RegistryValue* value);
  bool ParseHexBytes(const std::wstring& list, std::vector<BYTE>* bytes);
  void StoreText(const std::wstring& text, RegistryValue* value) const;
  bool Fail(const std::string& problem);
  void Record(const std::wstring& name, const RegistryValue& value, const std::wstring& data);
  void KeepListedValuesOfKeys(std::vector<TevRegFileValue>* listing) const;

  RegistryTree tree_;
  // Whether hex data of text types is UTF-16LE (version 5 files) or 8-bit (REGEDIT4).
  bool unicode_ = true;
  // Whether a key line has been seen, and whether the values that follow belong to
  // a key of HKEY_LOCAL_MACHINE (those of other roots and deleted keys are dropped).
  bool inKey_ = false;
  bool keepValues_ = false;
  size_t currentKey_ = RegistryTree::Root;
  // The current key's path as the file writes it, for the listing.
  std::wstring currentKeyAsWritten_;
  // Every value line of a kept key, when a listing was asked for.
  std::vector<TevRegFileValue>* listing_ = nullptr;
  size_t lineNumber_ = 0;
  std::string error_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_REGFILEPARSER_H_
