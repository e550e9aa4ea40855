// Peers: everything a test needs to run real and simulated UPnP devices inside the
// private network namespace of tests/netns/netns-run, and to check them without the
// library:
//   DeviceSimulator (+ SimulatedDevice, SimulatorLog)  tevds-devsim instances
//   MiniDlnaPeer, GMediaRenderPeer                      Debian's real peers
//   SsdpProbe, HttpProbe, XmlText                       plain-socket SSDP and HTTP
//   PrivateNetwork                                      the guard and the layout
// Each holder refuses to start outside such a namespace and never leaves a process
// behind.
#ifndef TEVDS_TESTS_SUPPORT_PEERS_PEERS_H_
#define TEVDS_TESTS_SUPPORT_PEERS_PEERS_H_

#include "tests/support/peers/DeviceSimulator.h"
#include "tests/support/peers/GMediaRenderPeer.h"
#include "tests/support/peers/HttpProbe.h"
#include "tests/support/peers/MiniDlnaPeer.h"
#include "tests/support/peers/PrivateNetwork.h"
#include "tests/support/peers/SimulatedDevice.h"
#include "tests/support/peers/SimulatorLog.h"
#include "tests/support/peers/SsdpProbe.h"
#include "tests/support/peers/XmlText.h"

#endif  // TEVDS_TESTS_SUPPORT_PEERS_PEERS_H_
