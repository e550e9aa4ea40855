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
// Keys by upper-cased path below HKEY_LOCAL_MACHINE ("SOFTWARE\VENDOR"); the root
// itself has the empty path.
typedef std::map<std::wstring, RegistryValues> RegistryKeys;

class RegFileParser {
 public:
  // Parses `content`, the bytes of a whole file. True with the keys in *keys; or
  // false with the first problem in *error, as "line N: what is wrong". With a
  // `listing`, also lists the values that the keys hold in the end, each with the
  // line that set it last, in the order of those lines.
  static bool Parse(const std::string& content, RegistryKeys* keys, std::string* error,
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
  void AddKey(const std::wstring& path);
  void DeleteKey(const std::wstring& path);
  bool Fail(const std::string& problem);
  void Record(const std::wstring& name, const RegistryValue& value, const std::wstring& data);
  void KeepListedValuesOfKeys(std::vector<TevRegFileValue>* listing) const;

  RegistryKeys keys_;
  // Whether hex data of text types is UTF-16LE (version 5 files) or 8-bit (REGEDIT4).
  bool unicode_ = true;
  // Whether a key line has been seen, and whether the values that follow belong to
  // a key of HKEY_LOCAL_MACHINE (those of other roots and deleted keys are dropped).
  bool inKey_ = false;
  bool keepValues_ = false;
  std::wstring currentKey_;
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
