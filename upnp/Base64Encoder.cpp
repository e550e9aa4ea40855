/*
 * Packs the input three bytes at a time into 24 bits and writes them as four characters, in a
 * buffer the object keeps and replaces on each call.
 */
#include "upnp/Base64Encoder.h"

#include <limits.h>
#include <string.h>

#include <new>

namespace {

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Base64Encoder::Base64Encoder() : text_(nullptr) {}

Base64Encoder::~Base64Encoder() { delete[] text_; }

long Base64Encoder::Encode(const uint8_t* input, long length, const char** output) {
  delete[] text_;
  // Reset before the early returns, so that a failed call leaves no dangling pointer for the
  // destructor to delete again.
  text_ = nullptr;
  if (input == nullptr || output == nullptr || length < 0) return -1;
  // The text's length, with its NUL, must fit in a long.
  if (length / 3 >= (LONG_MAX - 1) / 4 - 1) return -1;
  long outputLength = (length / 3 + (length % 3 != 0 ? 1 : 0)) * 4;
  text_ = new (std::nothrow) char[outputLength + 1];
  if (text_ == nullptr) return -1;
  memset(text_, 0, outputLength + 1);
  char* next = text_;
  for (long i = 0; i < length; i += 3) {
    long remaining = length - i;
    // The two bytes 4D 61 make the group 4D6100, whose six-bit values 19, 22 and 4 give TWE, and =
    // fills the fourth place.
    uint32_t group = static_cast<uint32_t>(input[i]) << 16;
    if (remaining > 1) group |= static_cast<uint32_t>(input[i + 1]) << 8;
    if (remaining > 2) group |= input[i + 2];
    *next++ = Alphabet[(group >> 18) & 0x3F];
    *next++ = Alphabet[(group >> 12) & 0x3F];
    *next++ = remaining > 1 ? Alphabet[(group >> 6) & 0x3F] : '=';
    *next++ = remaining > 2 ? Alphabet[group & 0x3F] : '=';
  }
  *output = text_;
  return outputLength;
}
