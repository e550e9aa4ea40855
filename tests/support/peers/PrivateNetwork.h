// PrivateNetwork: the guard and the address layout of tests that speak SSDP or HTTP.
// Such tests run only inside a namespace made by tests/netns/netns-run, whose layout
// with --veth is:
//   lo   127.0.0.1/8 (the simulator's devices take 127.0.1.N by default)
//   tv0  10.77.0.1/16, the control point's end; multicast is routed here
//   tv1  10.77.0.2/16, the peers' end (gmediarender refuses loopback)
#ifndef TEVDS_TESTS_SUPPORT_PEERS_PRIVATENETWORK_H_
#define TEVDS_TESTS_SUPPORT_PEERS_PRIVATENETWORK_H_

#include <string>

class PrivateNetwork {
 public:
  static constexpr const char* kControlPointInterface = "tv0";
  static constexpr const char* kControlPointAddress = "10.77.0.1";
  static constexpr const char* kPeerInterface = "tv1";
  static constexpr const char* kPeerAddress = "10.77.0.2";
  static constexpr const char* kLoopbackAddress = "127.0.0.1";

  // Throws std::runtime_error, saying why, unless this process runs inside a
  // namespace made by netns-run: TEVDS_NETNS=1 is set and the only network
  // interfaces are lo, tv0 and tv1.
  static void Require();

  // True when the namespace has the veth pair (netns-run --veth).
  static bool HasVeth();

  // The first IPv4 address of interface `iface`; throws std::runtime_error when it
  // has none.
  static std::string InterfaceAddress(const std::string& iface);

  // The address at which a control point hears the multicast of a peer on `iface`:
  // the other end of the veth pair for tv0 and tv1 (some peers turn multicast loop
  // off, so their own end never sees their messages), else the interface itself.
  static std::string HearingAddress(const std::string& iface);
};

#endif  // TEVDS_TESTS_SUPPORT_PEERS_PRIVATENETWORK_H_
