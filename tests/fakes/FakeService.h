// FakeService: a scriptable ICpService.
//
// GetServiceType answers the type set; SetTimeout records its value; CallAction
// records the action name and the in-argument's type, and answers as scripted by an
// Outcome: the next outcome queued (QueueOutcome, first in first out, each used
// once), else the outcome set (SetOutcome; at first Failure(E_NOTIMPL)). The same
// outcome answers whatever the action name. Fail / FailNth / ReturnNull / Restore
// script the operations as in FakeCallScript; a CallAction failed that way behaves
// as Outcome::Failure. CallCount counts the calls of each operation, so a test can
// see, say, that a walk over the services asked each type twice.
//
// Failures and the calling thread's error object: a failing CallAction sets the
// error object of the thread that called it (SetErrorInfo) before it returns, as the
// Outcome says. That object stays the thread's until GetErrorInfo takes it, a later
// SetErrorInfo replaces it, or the thread ends; a success leaves it alone.
//
// Thread safe; the accessors return copies.
#ifndef TEVDS_TESTS_FAKES_FAKESERVICE_H_
#define TEVDS_TESTS_FAKES_FAKESERVICE_H_

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeActionResult.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeScripting.h"
#include "upnp/UPnPCPLib.h"

// The operations of FakeService, for scripting.
enum class FakeServiceOp { kGetServiceType, kCallAction, kSetTimeout };

class FakeService : public FakeDispatch<ICpService, IID_ICpService>,
                    public FakeScripting<FakeService, FakeServiceOp> {
 public:
  using Op = FakeServiceOp;

  // How one CallAction answers.
  class Outcome {
   public:
    // S_OK with `result` (a new reference at each call); a null `result` gives S_OK
    // with no object. The thread's error object is left alone.
    static Outcome Success(ICpActionResult* result);
    // `result` with no object, after clearing the thread's error object
    // (SetErrorInfo(0, nullptr)).
    static Outcome Failure(HRESULT result);
    // `result` with no object, after setting an error object made by CreateErrorInfo
    // whose source text is `source` (a null `source`: no source set).
    static Outcome FailureWithSource(HRESULT result, const wchar_t* source);
    // `result` with no object, after setting an error object whose GetSource fails
    // with `sourceResult` (FakeErrorInfo).
    static Outcome FailureWithUnreadableSource(HRESULT result, HRESULT sourceResult = E_FAIL);

   private:
    friend class FakeService;
    enum class ErrorObject { kUntouched, kNone, kSource, kUnreadable };

    HRESULT result_ = S_OK;
    ComPtr<ICpActionResult> actionResult_;
    ErrorObject errorObject_ = ErrorObject::kUntouched;
    FakeText source_;
    HRESULT sourceResult_ = S_OK;
  };
  // One CallAction call.
  struct Call {
    FakeText name;
    VARTYPE inType;  // the type of the in-argument VARIANT
    HRESULT result;  // what the fake answered
    std::thread::id thread;
  };

  static ComPtr<FakeService> Create(const wchar_t* serviceType);
  // A service of type "urn:schemas-upnp-org:service:ConnectionManager:1" whose
  // outcome is Success(FakeActionResult::ProtocolInfo(source, sink)).
  static ComPtr<FakeService> ConnectionManager(const wchar_t* source, const wchar_t* sink);

  FakeService& SetServiceType(const wchar_t* serviceType);
  FakeService& SetOutcome(const Outcome& outcome);
  FakeService& QueueOutcome(const Outcome& outcome);
  // SetOutcome(Success(FakeActionResult::ProtocolInfo(source, sink))).
  FakeService& SetProtocolInfo(const wchar_t* source, const wchar_t* sink);

  std::vector<Call> ActionCalls() const;
  // The values given to SetTimeout, in order.
  std::vector<LONG> Timeouts() const;

  HRESULT STDMETHODCALLTYPE GetServiceType(BSTR* serviceType) override;
  HRESULT STDMETHODCALLTYPE CallAction(BSTR name, VARIANT in, ICpActionResult** result) override;
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) override;

 private:
  FakeService();

  Outcome TakeOutcome();
  static HRESULT Answer(const Outcome& outcome, ICpActionResult** result);
  static void SetThreadErrorObject(const Outcome& outcome);

  mutable std::mutex mutex_;
  FakeText serviceType_;
  Outcome outcome_;
  std::deque<Outcome> queued_;
  std::vector<Call> actionCalls_;
  std::vector<LONG> timeouts_;
};

#endif  // TEVDS_TESTS_FAKES_FAKESERVICE_H_
