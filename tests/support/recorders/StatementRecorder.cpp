/*
 * Gathers the statements and busy tries reported by the threads that run them, and lets a test
 * thread read them or wait for them. The observer callbacks change the records under one mutex and
 * then wake the waiters; the readers copy under the same mutex, so their results stay valid while
 * recording goes on. The waits for a text share one scan, WaitForRecord, and differ only in the
 * match they hand it.
 */
#include "tests/support/recorders/StatementRecorder.h"

StatementRecorder::StatementRecorder() : busyTries_(0), previous_(nullptr) {
  previous_ = TevdbSetStatementObserver(this);
}

// Puts back a pointer saved at construction, so nested recorders have to be destroyed in the
// reverse order of their creation.
StatementRecorder::~StatementRecorder() { TevdbSetStatementObserver(previous_); }

void StatementRecorder::OnStatement(const std::wstring& text, bool succeeded, int32_t result) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    records_.push_back(Record{text, succeeded, result});
  }
  changed_.notify_all();
}

void StatementRecorder::OnBusy(const std::wstring&, long, int32_t) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    ++busyTries_;
  }
  changed_.notify_all();
}

std::vector<StatementRecorder::Record> StatementRecorder::Records() const {
  std::lock_guard<std::mutex> hold(lock_);
  return records_;
}

std::vector<std::wstring> StatementRecorder::Statements() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<std::wstring> texts;
  for (const Record& record : records_) texts.push_back(record.text);
  return texts;
}

long StatementRecorder::BusyTries() const {
  std::lock_guard<std::mutex> hold(lock_);
  return busyTries_;
}

void StatementRecorder::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  records_.clear();
  busyTries_ = 0;
}

bool StatementRecorder::WaitForStatements(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The condition is tested before the first sleep, so a count already reached, or 0, returns true
  // at once.
  return changed_.wait_for(hold, timeout, [&] { return records_.size() >= count; });
}

bool StatementRecorder::WaitForBusyTries(long count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, timeout, [&] { return busyTries_ >= count; });
}

bool StatementRecorder::WaitForStatement(const std::wstring& text,
                                         std::chrono::milliseconds timeout) const {
  return WaitForRecord([&text](const std::wstring& recorded) { return recorded == text; }, timeout);
}

bool StatementRecorder::WaitForStatementStarting(const std::wstring& prefix,
                                                 std::chrono::milliseconds timeout) const {
  return WaitForRecord(
      [&prefix](const std::wstring& recorded) {
        // A text shorter than the prefix compares as unequal, and an empty prefix matches every
        // text.
        return recorded.compare(0, prefix.size(), prefix) == 0;
      },
      timeout);
}

bool StatementRecorder::WaitForRecord(const std::function<bool(const std::wstring&)>& matches,
                                      std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> hold(lock_);
  // Each record is looked at once, however long the wait.
  size_t next = 0;
  // next lives outside the lambda, so a wake-up goes on where the last scan stopped. matches runs
  // with the lock held and must not call back into the recorder.
  return changed_.wait_for(hold, timeout, [&] {
    for (; next < records_.size(); ++next) {
      if (matches(records_[next].text)) return true;
    }
    return false;
  });
}
