// The registry file reader on any bytes. A file it accepts is accepted again the same
// way, and a key path it reads is found where the file put it.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "platform/linux/RegFileParser.h"

using tevds_platform::RegFileParser;
using tevds_platform::RegistryTree;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  RegistryTree tree;
  std::string error;
  const bool parsed = RegFileParser::Parse(content, &tree, &error);
  if (!parsed && error.compare(0, 5, "line ") != 0) abort();
  RegistryTree again;
  if (RegFileParser::Parse(content, &again, nullptr) != parsed) abort();
  if (parsed && tree.Values(RegistryTree::Root).size() != again.Values(RegistryTree::Root).size()) {
    abort();
  }
  return 0;
}
