/*
 * Commands the child over its pipes: Exchange writes one line and reads one answer line, and
 * ReadAnswer alone picks up a line the child sends later. The command methods take the mutex
 * first, so two threads cannot collect each other's answers. An empty string stands for a closed
 * pipe or a time-out alike.
 */
#include "tests/support/peers/DatabasePeer.h"

#include <stdexcept>

namespace {

const std::chrono::milliseconds kAnswerLimit(30000);

#ifndef TEVDS_DBPEER_PATH
#define TEVDS_DBPEER_PATH "tevds-dbpeer"
#endif

ChildProcess::Options PeerOptions() {
  ChildProcess::Options options;
  options.stdinPipe = true;
  return options;
}

}  // namespace

DatabasePeer::DatabasePeer(const std::string& path)
    : process_({TEVDS_DBPEER_PATH, path}, PeerOptions()) {}

DatabasePeer::~DatabasePeer() {
  // The input is closed before the wait because its end is what tells the program to finish;
  // ChildProcess kills it if the wait runs out.
  process_.CloseInput();
  process_.WaitForExit(kAnswerLimit);
}

bool DatabasePeer::Lock(DatabaseLock::Kind kind) {
  std::lock_guard<std::mutex> hold(mutex_);
  return Exchange(std::string("lock ") + DatabaseLock::KindName(kind), kAnswerLimit) == "locked";
}

void DatabasePeer::Release() {
  std::lock_guard<std::mutex> hold(mutex_);
  Exchange("release", kAnswerLimit);
}

bool DatabasePeer::BeginReplace(long serverId, int count) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string answer =
      Exchange("replace " + std::to_string(serverId) + " " + std::to_string(count), kAnswerLimit);
  if (answer.empty()) throw std::runtime_error("tevds-dbpeer did not begin the replacement");
  // False means another answer came first; WaitReplaced then reads the later line without sending
  // a command.
  return answer == "replaced";
}

bool DatabasePeer::WaitReplaced(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> hold(mutex_);
  return ReadAnswer(limit) == "replaced";
}

void DatabasePeer::StartChurn() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (Exchange("churn", kAnswerLimit) != "churning") {
    throw std::runtime_error("tevds-dbpeer did not start churning");
  }
}

long DatabasePeer::StopChurn() {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string answer = Exchange("stop", kAnswerLimit);
  // The prefix is 8 characters long with its space, so "stopped 42" yields 42; an empty answer
  // fails the comparison and throws.
  if (answer.compare(0, 8, "stopped ") != 0) {
    throw std::runtime_error("tevds-dbpeer did not stop churning: '" + answer + "'");
  }
  return std::stol(answer.substr(8));
}

std::string DatabasePeer::Exchange(const std::string& command, std::chrono::milliseconds limit) {
  if (!process_.WriteLine(command)) return "";
  return ReadAnswer(limit);
}

std::string DatabasePeer::ReadAnswer(std::chrono::milliseconds limit) {
  std::string line;
  return process_.ReadLine(&line, limit) ? line : "";
}
