/*
 * Answers SetHeader from a call script and keeps two records under one mutex: a log of every call,
 * and the name and value pairs of the successful ones.
 */
#include "tests/fakes/FakeHeaderSet.h"

ComPtr<FakeHeaderSet> FakeHeaderSet::Create() { return ComPtr<FakeHeaderSet>(new FakeHeaderSet()); }

FakeHeaderSet& FakeHeaderSet::Fail(HRESULT result) {
  script_.Fail(Op::kSetHeader, result);
  return *this;
}

FakeHeaderSet& FakeHeaderSet::FailNth(int nth, HRESULT result) {
  script_.FailNth(Op::kSetHeader, nth, result);
  return *this;
}

FakeHeaderSet& FakeHeaderSet::Restore() {
  script_.Restore(Op::kSetHeader);
  return *this;
}

std::vector<FakeHeaderSet::Call> FakeHeaderSet::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::pair<std::wstring, std::wstring>> FakeHeaderSet::Headers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return headers_;
}

std::optional<std::wstring> FakeHeaderSet::Header(const std::wstring& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& header : headers_) {
    // The match is exact, so names that differ only in case are separate headers.
    if (header.first == name) return header.second;
  }
  return std::nullopt;
}

HRESULT FakeHeaderSet::SetHeader(BSTR name, BSTR value) {
  // Runs before mutex_ is taken, so with concurrent callers the nth scripted call need not be the
  // nth entry of calls_.
  FakeCallOutcome outcome = script_.Enter(Op::kSetHeader);
  HRESULT result = outcome.Plain();
  FakeText key = FakeTextFromBstr(name);
  FakeText text = FakeTextFromBstr(value);
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(Call{key, text, result});
  // The failed call is already logged; an earlier value of the same name stays.
  if (outcome.fail) return result;
  SetKept(key.value_or(std::wstring()), text.value_or(std::wstring()));
  return result;
}

void FakeHeaderSet::SetKept(const std::wstring& key, const std::wstring& text) {
  // Setting A=1, B=2, A=3 leaves A=3, B=2.
  for (auto& header : headers_) {
    if (header.first == key) {
      header.second = text;
      return;
    }
  }
  headers_.emplace_back(key, text);
}
