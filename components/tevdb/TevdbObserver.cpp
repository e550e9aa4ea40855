/*
 * Gives OnBusy an empty default, so an observer must define only OnStatement, and forwards
 * attaching.
 */
#include "components/tevdb/TevdbObserver.h"

#include "components/tevdb/TevdbObserverRegistry.h"

void TevdbStatementObserver::OnBusy(const std::wstring&, long, int32_t) {}

TevdbStatementObserver* TevdbSetStatementObserver(TevdbStatementObserver* observer) {
  return TevdbObserverRegistry::Attach(observer);
}
