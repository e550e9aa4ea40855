// tevds-dbpeer: a second program on the tests' database file, commanded through its
// standard input, one command a line, each answered on standard output:
//   lock read|immediate|exclusive  takes the lock without waiting: "locked" or "busy"
//   release                        ends the lock's transaction: "released"
//   replace SERVER_ID COUNT        ReplacePeerCapabilities, waiting for locks as long as
//                                  needed: "waiting" when it first has to wait, then
//                                  "replaced"
//   churn                          commits CommitPeerChange as fast as it can: "churning"
//                                  after the first commit, then, at the next line of
//                                  input, "stopped COMMITS". Between two commits, when
//                                  it holds no lock, it yields the processor: on a
//                                  machine of few cores the others would otherwise
//                                  seldom run while the database is free.
// Usage: tevds-dbpeer DATABASE. Exits 0 at the end of its input, 1 when a statement
// fails or a lock cannot be had within 60 s (the message on standard error), 2 for
// bad arguments or an unknown command.
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/fixtures/SqliteConnection.h"
#include "tests/support/peers/PeerWrites.h"

namespace {

const std::chrono::milliseconds kLockPatience(60000);

void Answer(const std::string& line) { std::cout << line << std::endl; }

bool InputWaiting() {
  struct pollfd input = {STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0;
}

void Churn(SqliteConnection& connection) {
  connection.WaitWhenBusy(nullptr, kLockPatience);
  long commits = 0;
  CommitPeerChange(connection, ++commits);
  Answer("churning");
  while (!InputWaiting()) {
    CommitPeerChange(connection, ++commits);
    sched_yield();
  }
  std::string ignored;
  std::getline(std::cin, ignored);
  Answer("stopped " + std::to_string(commits));
}

void Replace(SqliteConnection& connection, long serverId, int count) {
  connection.WaitWhenBusy([] { Answer("waiting"); }, kLockPatience);
  ReplacePeerCapabilities(connection, serverId, count);
  Answer("replaced");
}

// Runs one command; false for an unknown one.
bool Run(SqliteConnection& connection, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "lock") {
    std::string kind;
    words >> kind;
    std::string begin = LockStatement(kind);
    if (begin.empty()) return false;
    connection.WaitWhenBusy(nullptr, std::chrono::milliseconds(0));
    Answer(connection.TryExec(begin) == 0 ? "locked" : "busy");
  } else if (command == "release") {
    connection.TryExec("ROLLBACK");
    Answer("released");
  } else if (command == "replace") {
    long serverId = 0;
    int count = 0;
    if (!(words >> serverId >> count)) return false;
    Replace(connection, serverId, count);
  } else if (command == "churn") {
    Churn(connection);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tevds-dbpeer DATABASE" << std::endl;
    return 2;
  }
  try {
    SqliteConnection connection(argv[1], false, 0);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!Run(connection, line)) {
        std::cerr << "tevds-dbpeer: unknown command: " << line << std::endl;
        return 2;
      }
    }
  } catch (const std::exception& failure) {
    std::cerr << "tevds-dbpeer: " << failure.what() << std::endl;
    return 1;
  }
  return 0;
}
