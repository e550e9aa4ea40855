#include "tracking/HandlerTransaction.h"

#include <string>

#include "tracking/HandlerSteps.h"

namespace {

const wchar_t BeginStatement[] = L"BEGIN IMMEDIATE";
const wchar_t CommitStatement[] = L"COMMIT";
const wchar_t RollbackStatement[] = L"ROLLBACK";

}  // namespace

HandlerTransaction::HandlerTransaction(tevdb& database, const DeviceSearcherImplBase& engine)
    : database_(database), engine_(engine), open_(false), refusal_(0) {}

HandlerTransaction::~HandlerTransaction() {
  if (open_) Rollback();
}

bool HandlerTransaction::Begin() {
  open_ = ExecuteChange(database_, engine_, BeginStatement);
  if (!open_) refusal_ = database_.LastResult;
  return open_;
}

bool HandlerTransaction::Commit() {
  if (!open_) return false;
  if (!ExecuteChange(database_, engine_, CommitStatement)) {
    refusal_ = database_.LastResult;
    Rollback();
    return false;
  }
  open_ = false;
  return true;
}

// Should the ROLLBACK itself fail, the connection still rolls the transaction back
// when the handler closes it.
void HandlerTransaction::Rollback() {
  // Cleared before the statement runs, so the destructor does not send a second ROLLBACK after a
  // failed Commit.
  open_ = false;
  ExecuteChange(database_, engine_, RollbackStatement);
}
