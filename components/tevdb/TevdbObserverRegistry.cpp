#include "components/tevdb/TevdbObserverRegistry.h"

#include <string>

#include "platform/SharedMutex.h"

namespace {

// Reports hold the lock shared, Attach holds it exclusively: so reports of several
// threads can run at once, and Attach returns only when none is using the old observer.
struct Observers {
  SharedMutex lock;
  TevdbStatementObserver* attached GUARDED_BY(lock) = nullptr;
};

Observers& Registry() {
  static Observers observers;
  return observers;
}

std::wstring TextOf(const wchar_t* text) { return text != nullptr ? text : L""; }

}  // namespace

TevdbStatementObserver* TevdbObserverRegistry::Attach(TevdbStatementObserver* observer) {
  Observers& observers = Registry();
  WriterLock hold(&observers.lock);
  TevdbStatementObserver* previous = observers.attached;
  observers.attached = observer;
  return previous;
}

void TevdbObserverRegistry::ReportStatement(const wchar_t* text, bool succeeded, int32_t result) {
  Observers& observers = Registry();
  ReaderLock hold(&observers.lock);
  if (observers.attached != nullptr) {
    observers.attached->OnStatement(TextOf(text), succeeded, result);
  }
}

void TevdbObserverRegistry::ReportBusy(const wchar_t* text, long tries, int32_t result) {
  Observers& observers = Registry();
  ReaderLock hold(&observers.lock);
  if (observers.attached != nullptr) observers.attached->OnBusy(TextOf(text), tries, result);
}
