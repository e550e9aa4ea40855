/*
 * Runs the search and turns what the recorders saw into test results. Host calls are read from
 * host_ and SQL from recorder_; the waits end at a limit and report failure as an AssertionResult,
 * leaving the test to stop or go on. To show that an action wrote nothing, take StatementMark,
 * trigger the action, call Drain and only then read WritesSince, or the worker might still be
 * about to write.
 */
#include "tests/integration/LibrarySearch.h"

#include <algorithm>
#include <cwchar>

#include "db/ServerStatements.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/peers/PrivateNetwork.h"

namespace {

const wchar_t kComponentKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";
const wchar_t kSentinelPrefix[] = L"uuid:integration-drain-";

// Returns a value so that the check can run in the initializer of privateNetwork_, the first
// member declared: a throw there comes before the registry, database or component is set up.
bool RequirePrivateNetwork() {
  PrivateNetwork::Require();
  return true;
}

// Matches only an upper-case verb at the very start; a statement shorter than the verb compares
// unequal.
bool IsWrite(const std::wstring& statement) {
  for (const wchar_t* verb : {L"INSERT ", L"UPDATE ", L"DELETE "}) {
    if (statement.compare(0, wcslen(verb), verb) == 0) return true;
  }
  return false;
}

}  // namespace

LibrarySearch::LibrarySearch() : privateNetwork_(RequirePrivateNetwork()) {
  registry_.SetDword(L"scpcto", kCollectionTimeoutMs);
  registry_.SetDword(L"dfcto", kFetchTimeoutMs);
  registry_.SetStringUnder(kComponentKey, L"Interfaces", L"lo,tv0");
}

void LibrarySearch::TearDown() {
  // Stopping before the threads are read lets late callbacks be checked too. With no callbacks the
  // loop never runs, so front() is not reached.
  searcher_.StopSearch();
  const std::vector<std::thread::id> threads = host_.Threads();
  for (const std::thread::id& thread : threads) {
    EXPECT_NE(std::this_thread::get_id(), thread) << "a callback came on the test's thread";
    EXPECT_EQ(threads.front(), thread) << "callbacks came on more than one thread";
  }
}

testing::AssertionResult LibrarySearch::Start() {
  // Taken before the call, so SinceStart includes the time StartSearch itself takes.
  started_ = std::chrono::steady_clock::now();
  const long result = searcher_.StartSearch(&host_);
  if (result != 0) return testing::AssertionFailure() << "StartSearch returned " << result;
  return testing::AssertionSuccess();
}

std::chrono::milliseconds LibrarySearch::SinceStart() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               started_);
}

testing::AssertionResult LibrarySearch::WaitForCall(const std::wstring& call, size_t times,
                                                    std::chrono::milliseconds limit) const {
  if (WaitFor([&] { return CallCount(call) >= times; }, limit)) {
    return testing::AssertionSuccess();
  }
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "no " << Utf8(call) << " (x" << times << ") within " << limit.count()
          << " ms; the host heard:";
  for (const std::wstring& heard : host_.Calls()) failure << "\n  " << Utf8(heard);
  return failure;
}

size_t LibrarySearch::CallCount(const std::wstring& call) const {
  const std::vector<std::wstring> calls = host_.Calls();
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

testing::AssertionResult LibrarySearch::Drain(std::chrono::milliseconds limit) {
  // The counter gives each drain its own UDN (ending in 1, then 2), since a reused one would
  // repeat a query already recorded.
  const std::wstring sentinel = kSentinelPrefix + std::to_wstring(++drains_);
  const long result = searcher_.CheckDeviceConnection(sentinel.c_str());
  if (result != 0) {
    return testing::AssertionFailure() << "CheckDeviceConnection returned " << result;
  }
  if (!recorder_.WaitForStatement(MakeConnectionCheckQuery(sentinel), limit)) {
    return testing::AssertionFailure() << "the worker did not reach the drain sentinel";
  }
  return testing::AssertionSuccess();
}

size_t LibrarySearch::StatementMark() const { return recorder_.Records().size(); }

std::vector<std::wstring> LibrarySearch::WritesSince(size_t mark) const {
  const std::vector<std::wstring> statements = recorder_.Statements();
  std::vector<std::wstring> writes;
  // With mark 5 and 7 statements this looks at indexes 5 and 6; a mark at the end yields an empty
  // list.
  for (size_t i = mark; i < statements.size(); ++i) {
    if (IsWrite(statements[i])) writes.push_back(statements[i]);
  }
  return writes;
}

// Widens byte by byte, which is right only for ASCII text such as UDNs.
std::wstring LibrarySearch::Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}
