// The reader of the answers to action calls on any body, with each kind of status it
// tells apart: success with the out-arguments, or one failure code; never more names
// than it keeps, and no text longer than the body can decode to.
#include <libxml/xmlerror.h>
#include <stddef.h>
#include <stdint.h>

#include <cstdlib>
#include <string>

#include "components/controlpoint/SoapAnswer.h"
#include "upnp/UPnPCPLib.h"

namespace {

void Quiet(void*, xmlErrorPtr) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  xmlSetStructuredErrorFunc(nullptr, Quiet);
  return 0;
}

// The first byte chooses the status (200, 500 or another), the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned statuses[] = {200, 500, 404};
  const unsigned status = statuses[data[0] % 3];
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const SoapAnswer::Outcome outcome = SoapAnswer::Read(status, body);
  const HRESULT code = outcome.error.code;
  if (code != S_OK && code != CP_E_BAD_RESPONSE && code != CP_E_HTTP_STATUS &&
      code != CP_E_UPNP_FAULT) {
    abort();
  }
  if ((code != S_OK && !outcome.arguments.empty()) ||
      outcome.arguments.size() > SoapAnswer::MostArguments) {
    abort();
  }
  if (status != 200 && code == S_OK) abort();
  size_t text = 0;
  for (const auto& argument : outcome.arguments)
    text += argument.first.size() + argument.second.size();
  // A body in a single-byte encoding doubles at most as UTF-8; names and texts are
  // parts of it.
  if (text > 4 * body.size()) abort();
  return 0;
}
