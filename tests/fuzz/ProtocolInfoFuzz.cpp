// The protocolInfo tokenizer on any text, with the options of capability collection.
// Every token lies inside the result block, and the tokens, with the delimiters and
// escapes dropped between them, are no longer than the text.
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "tracking/MHStringParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each byte is a character, the NUL included: the text ends at its first NUL.
  std::wstring text(data, data + size);
  const _PARSE_OPTION option = {L',', L'"', L'\\', false, true, true};
  MHStringParser parser;
  const int count = parser.Parse(text.c_str(), &option);
  size_t characters = 0;
  for (int i = 0; i < count; ++i) characters += std::wstring(parser.tokens[i]).size();
  if (count < 0 || characters > text.size()) abort();
  // A parser serves the next text too.
  if (parser.Parse(text.c_str(), &option) != count) abort();
  return 0;
}
