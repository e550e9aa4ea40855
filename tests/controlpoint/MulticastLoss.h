// MulticastLoss: drops a share of the multicast packets this network namespace
// receives, for as long as the object lives, with an nftables rule of its own
// (table inet tevds_loss; `nft` from Debian's nftables, which scripts/setup
// installs). Every SSDP announcement and M-SEARCH goes through the group, so the
// control point then misses some of each; the unicast answers to its searches and
// all HTTP are left alone.
//
// Only inside the tests' private namespace, where the test runs as the namespace's
// root. Not thread-safe.
#ifndef TEVDS_TESTS_CONTROLPOINT_MULTICASTLOSS_H_
#define TEVDS_TESTS_CONTROLPOINT_MULTICASTLOSS_H_

class MulticastLoss {
 public:
  // Drops one multicast packet in `oneIn`, at random. Throws std::runtime_error when
  // the rule cannot be set up.
  explicit MulticastLoss(int oneIn);
  // Removes the rule.
  ~MulticastLoss();
  MulticastLoss(const MulticastLoss&) = delete;
  MulticastLoss& operator=(const MulticastLoss&) = delete;
};

#endif  // TEVDS_TESTS_CONTROLPOINT_MULTICASTLOSS_H_
