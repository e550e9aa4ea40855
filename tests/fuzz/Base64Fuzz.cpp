// The Base64 encoder on any bytes, checked against GLib's decoder: the text is the
// standard alphabet with padding, four characters for every three bytes begun, and
// decodes to the bytes given.
#include <glib.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdlib>

#include "upnp/Base64Encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Base64Encoder encoder;
  const char* text = nullptr;
  const long length = encoder.Encode(data, static_cast<long>(size), &text);
  if (length != static_cast<long>((size + 2) / 3 * 4) ||
      strlen(text) != static_cast<size_t>(length)) {
    abort();
  }
  gsize decodedSize = 0;
  guchar* decoded = g_base64_decode(text, &decodedSize);
  const bool same = decodedSize == size && (size == 0 || memcmp(decoded, data, size) == 0);
  g_free(decoded);
  if (!same) abort();
  return 0;
}
