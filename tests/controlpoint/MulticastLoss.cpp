/*
 * Runs the nft command to put a random drop rule for incoming IPv4 multicast in a table of its
 * own, and deletes that table when the object goes.
 */
#include "tests/controlpoint/MulticastLoss.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/peers/ChildProcess.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

constexpr const char* kTable = "tevds_loss";

// Runs nft with `arguments`; its exit status, or -1 when it did not end in time.
int Nft(const std::vector<std::string>& arguments) {
  // Debian's nft is in /usr/sbin, which a user's PATH may lack.
  std::vector<std::string> argv = {access("/usr/sbin/nft", X_OK) == 0 ? "/usr/sbin/nft" : "nft"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ChildProcess nft(argv, ChildProcess::Options());
  if (!nft.WaitForExit(std::chrono::seconds(10))) return -1;
  // A child ended by a signal has no exit status, so it counts as a failure like a time-out.
  return WIFEXITED(nft.Status()) ? WEXITSTATUS(nft.Status()) : -1;
}

}  // namespace

MulticastLoss::MulticastLoss(int oneIn) {
  PrivateNetwork::Require();
  // Each step needs the one before it. With oneIn 10, numgen draws 0 to 9 and the rule drops the
  // packet on 0.
  const std::vector<std::vector<std::string>> steps = {
      {"add", "table", "inet", kTable},
      {"add", "chain", "inet", kTable, "input", "{ type filter hook input priority 0; }"},
      {"add", "rule", "inet", kTable, "input", "ip", "daddr", "224.0.0.0/4", "numgen", "random",
       "mod", std::to_string(oneIn), "0", "drop"}};
  for (const std::vector<std::string>& step : steps) {
    if (Nft(step) != 0) {
      // The destructor does not run when the constructor throws, so a half-built table is removed
      // here.
      Nft({"delete", "table", "inet", kTable});
      throw std::runtime_error("nft " + step[0] + " " + step[1] +
                               " failed (is nftables installed? scripts/setup installs it)");
    }
  }
}

// Deleting the table takes its chain and rule along.
MulticastLoss::~MulticastLoss() { Nft({"delete", "table", "inet", kTable}); }
