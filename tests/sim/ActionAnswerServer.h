// ActionAnswerServer: answers a ConnectionManager's GetProtocolInfo the hostile ways
// of AnswerKind: a SOAP answer that never ends, one of a given size announced by its
// Content-Length, a gzip-encoded one that expands a thousandfold (a valid gzip file of
// the answer, its Source padded with spaces), one sent a byte a second, or a redirect.
// Every SOAP answer carries the device's Source and Sink texts, the padding in Source.
//
// The simulator's thread only.
#ifndef TEVDS_TESTS_SIM_ACTIONANSWERSERVER_H_
#define TEVDS_TESTS_SIM_ACTIONANSWERSERVER_H_

#include <libsoup/soup.h>

#include <string>

#include "tests/sim/DeviceConfig.h"

class ActionAnswerServer {
 public:
  // Answers `message` as `device.answer` says; `device` must outlive the answer.
  static void Answer(SoupServerMessage* message, const DeviceConfig& device);

 private:
  // The answer's text up to the end of the Source text so far, and from there on.
  static std::string Head(const DeviceConfig& device);
  static std::string Tail(const DeviceConfig& device);
  static void Large(SoupServerMessage* message, const DeviceConfig& device);
  static void Gzip(SoupServerMessage* message, const DeviceConfig& device);
};

#endif  // TEVDS_TESTS_SIM_ACTIONANSWERSERVER_H_
