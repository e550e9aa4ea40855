/*
 * Turns scripted outcomes into the answers of a service and records the calls it gets. In
 * CallAction the call script is asked first, then the outcome queue, then the standing outcome;
 * the chosen outcome sets the calling thread's error object, fills the out-pointer and is logged
 * with the final answer. One mutex guards the type, the outcomes and the records, and it is held
 * only for short copies, not while an answer is built.
 */
#include "tests/fakes/FakeService.h"

#include <string>

#include "tests/fakes/FakeErrorInfo.h"

FakeService::Outcome FakeService::Outcome::Success(ICpActionResult* result) {
  Outcome outcome;
  outcome.actionResult_ = ComPtr<ICpActionResult>(result);
  return outcome;
}

// The base of the other two failures, which start from this outcome and then replace the kind of
// error object.
FakeService::Outcome FakeService::Outcome::Failure(HRESULT result) {
  Outcome outcome;
  outcome.result_ = result;
  outcome.errorObject_ = ErrorObject::kNone;
  return outcome;
}

FakeService::Outcome FakeService::Outcome::FailureWithSource(HRESULT result,
                                                             const wchar_t* source) {
  Outcome outcome = Failure(result);
  outcome.errorObject_ = ErrorObject::kSource;
  outcome.source_ = MakeFakeText(source);
  return outcome;
}

FakeService::Outcome FakeService::Outcome::FailureWithUnreadableSource(HRESULT result,
                                                                       HRESULT sourceResult) {
  Outcome outcome = Failure(result);
  outcome.errorObject_ = ErrorObject::kUnreadable;
  outcome.sourceResult_ = sourceResult;
  return outcome;
}

ComPtr<FakeService> FakeService::Create(const wchar_t* serviceType) {
  ComPtr<FakeService> service(new FakeService());
  service->SetServiceType(serviceType);
  return service;
}

ComPtr<FakeService> FakeService::ConnectionManager(const wchar_t* source, const wchar_t* sink) {
  ComPtr<FakeService> service = Create(L"urn:schemas-upnp-org:service:ConnectionManager:1");
  service->SetProtocolInfo(source, sink);
  return service;
}

FakeService::FakeService() : outcome_(Outcome::Failure(E_NOTIMPL)) {}

FakeService& FakeService::SetServiceType(const wchar_t* serviceType) {
  std::lock_guard<std::mutex> lock(mutex_);
  serviceType_ = MakeFakeText(serviceType);
  return *this;
}

FakeService& FakeService::SetOutcome(const Outcome& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  outcome_ = outcome;
  return *this;
}

FakeService& FakeService::QueueOutcome(const Outcome& outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  queued_.push_back(outcome);
  return *this;
}

FakeService& FakeService::SetProtocolInfo(const wchar_t* source, const wchar_t* sink) {
  // The temporary ComPtr keeps the action result alive until the outcome holds its own reference.
  return SetOutcome(Outcome::Success(FakeActionResult::ProtocolInfo(source, sink).Get()));
}

std::vector<FakeService::Call> FakeService::ActionCalls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return actionCalls_;
}

std::vector<LONG> FakeService::Timeouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timeouts_;
}

HRESULT FakeService::GetServiceType(BSTR* serviceType) {
  FakeCallOutcome outcome = script_.Enter(Op::kGetServiceType);
  FakeText value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    value = serviceType_;
  }
  return outcome.Text(value, serviceType);
}

HRESULT FakeService::CallAction(BSTR name, VARIANT in, ICpActionResult** result) {
  FakeCallOutcome scripted = script_.Enter(Op::kCallAction);
  // A scripted failure takes nothing from the queue: with A and B queued and the first call failed
  // by the script, the second call answers A and the third B.
  Outcome outcome = scripted.fail ? Outcome::Failure(scripted.result) : TakeOutcome();
  HRESULT answer = E_POINTER;
  // With a null out-pointer the call answers E_POINTER and leaves the thread's error object alone,
  // but a queued outcome has already been used up.
  if (result != nullptr) {
    *result = nullptr;
    // The out-pointer is already null here, so passing null for a scripted null gives the
    // outcome's code with no object.
    answer = Answer(outcome, scripted.null ? nullptr : result);
  }
  // Locked only now because TakeOutcome locks the same mutex, which is not recursive. Calls are
  // therefore recorded in the order they finish.
  std::lock_guard<std::mutex> lock(mutex_);
  actionCalls_.push_back(Call{FakeTextFromBstr(name), in.vt, answer, std::this_thread::get_id()});
  return answer;
}

HRESULT FakeService::SetTimeout(LONG milliseconds) {
  // A call that the script fails is recorded below all the same.
  HRESULT result = script_.Enter(Op::kSetTimeout).Plain();
  std::lock_guard<std::mutex> lock(mutex_);
  timeouts_.push_back(milliseconds);
  return result;
}

FakeService::Outcome FakeService::TakeOutcome() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The standing outcome is copied, not consumed, so it answers every call made while the queue is
  // empty.
  if (queued_.empty()) return outcome_;
  Outcome next = queued_.front();
  queued_.pop_front();
  return next;
}

// `result` is null when the call is to succeed with no object.
HRESULT FakeService::Answer(const Outcome& outcome, ICpActionResult** result) {
  SetThreadErrorObject(outcome);
  if (FAILED(outcome.result_) || result == nullptr) return outcome.result_;
  if (outcome.actionResult_) {
    // The caller gets a reference of its own; the outcome keeps its reference and can hand out the
    // same object again.
    outcome.actionResult_->AddRef();
    *result = outcome.actionResult_.Get();
  }
  return outcome.result_;
}

void FakeService::SetThreadErrorObject(const Outcome& outcome) {
  switch (outcome.errorObject_) {
    case Outcome::ErrorObject::kUntouched:
      return;
    case Outcome::ErrorObject::kNone:
      SetErrorInfo(0, nullptr);
      return;
    case Outcome::ErrorObject::kUnreadable:
      SetErrorInfo(0, FakeErrorInfo::Create(outcome.sourceResult_).Get());
      return;
    case Outcome::ErrorObject::kSource:
      break;
  }
  ComPtr<ICreateErrorInfo> created;
  ComPtr<IErrorInfo> info;
  if (FAILED(CreateErrorInfo(created.Out()))) return;
  if (outcome.source_) {
    // SetSource takes a non-const string, so it is given a writable copy.
    std::wstring source = *outcome.source_;
    created->SetSource(source.data());
  }
  // CreateErrorInfo yields the writing interface, while SetErrorInfo wants the reading one of the
  // same object.
  if (SUCCEEDED(created.As(IID_IErrorInfo, &info))) SetErrorInfo(0, info.Get());
}
