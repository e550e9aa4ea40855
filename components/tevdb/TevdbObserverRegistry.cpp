#include "components/tevdb/TevdbObserverRegistry.h"

#include <mutex>
#include <shared_mutex>
#include <string>

namespace {

// Reports hold the lock shared, Attach holds it exclusively: so reports of several
// threads can run at once, and Attach returns only when none is using the old observer.
std::shared_mutex& ObserverLock() {
  static std::shared_mutex lock;
  return lock;
}

TevdbStatementObserver* attached = nullptr;

std::wstring TextOf(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

TevdbStatementObserver* TevdbObserverRegistry::Attach(TevdbStatementObserver* observer) {
  std::unique_lock<std::shared_mutex> hold(ObserverLock());
  TevdbStatementObserver* previous = attached;
  attached = observer;
  return previous;
}

void TevdbObserverRegistry::ReportStatement(const wchar_t* text, bool succeeded, int32_t result) {
  std::shared_lock<std::shared_mutex> hold(ObserverLock());
  if (attached != nullptr) attached->OnStatement(TextOf(text), succeeded, result);
}

void TevdbObserverRegistry::ReportBusy(const wchar_t* text, long tries, int32_t result) {
  std::shared_lock<std::shared_mutex> hold(ObserverLock());
  if (attached != nullptr) attached->OnBusy(TextOf(text), tries, result);
}
