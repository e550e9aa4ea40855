// Base64Encoder: encodes bytes in standard Base64 ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/", "=" padding, no line breaks).
//
// The encoder owns the text of its last encoding, which stays valid until the next
// Encode or the encoder's destruction. Not thread safe: one encoder per thread.
#ifndef TEVDS_UPNP_BASE64ENCODER_H_
#define TEVDS_UPNP_BASE64ENCODER_H_

#include <stdint.h>

class Base64Encoder {
 public:
  Base64Encoder();
  virtual ~Base64Encoder();
  Base64Encoder(const Base64Encoder&) = delete;
  Base64Encoder& operator=(const Base64Encoder&) = delete;

  // Encodes `length` bytes at `input` and points *output at the NUL-terminated text,
  // which the encoder owns. Returns the text's length (0 for no bytes), a multiple
  // of 4. Returns -1, with *output untouched, when `input` or `output` is null,
  // `length` is negative or too large, or the text cannot be allocated. Each call first frees the
  // previous text.
  long Encode(const uint8_t* input, long length, const char** output);

 private:
  char* text_;
};

#endif  // TEVDS_UPNP_BASE64ENCODER_H_
