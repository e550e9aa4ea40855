// DescriptionServer: answers a request for a device's description the way the
// root's configuration says (see DescriptionKind): the description itself, as served
// (with the configuration's hostile texts), an error status with a large body, a
// body without end, a body of one byte a second, the bytes of a file as they stand,
// or a redirect.
//
// The simulator's thread only. A body without end goes on until the client hangs up
// or the server goes.
#ifndef TEVDS_TESTS_SIM_DESCRIPTIONSERVER_H_
#define TEVDS_TESTS_SIM_DESCRIPTIONSERVER_H_

#include <libsoup/soup.h>

#include "tests/sim/DeviceConfig.h"

class DescriptionServer {
 public:
  // Answers `message` for `device`, a root or a copy of one; the kind is the root's.
  static void Answer(SoupServerMessage* message, const DeviceConfig& device);

 private:
  static void StartStream(SoupServerMessage* message, bool tarpit);
};

#endif  // TEVDS_TESTS_SIM_DESCRIPTIONSERVER_H_
