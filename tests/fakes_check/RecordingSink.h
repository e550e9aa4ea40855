// RecordingSink: an events sink for the fake finder's self-tests. It answers
// QueryInterface for IUnknown, IDispatch and the events DIID, records every Invoke
// with copies of its arguments, and answers with `answer`. An optional hook runs
// inside Invoke (to block it, say).
#ifndef TEVDS_TESTS_FAKES_CHECK_RECORDINGSINK_H_
#define TEVDS_TESTS_FAKES_CHECK_RECORDINGSINK_H_

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ComPtr.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeVariant.h"
#include "upnp/UPnPCPLib.h"

// Invoke may run on the finder's event thread while the test thread reads the recordings or sets
// the hook, so both are touched only under mutex_.
class RecordingSink : public FakeDispatch<IDispatch, DIID__IMrsUPnPDeviceFinderEvents> {
 public:
  struct Invocation {
    DISPID dispid;
    bool iidIsNull;
    LCID locale;
    WORD flags;
    std::vector<FakeVariant> rgvarg;  // as received: last argument first
    bool rgvargIsNull;
    UINT namedArguments;
    bool hasResult;
    bool hasException;
    bool hasArgumentError;
    std::thread::id thread;
  };

  static ComPtr<RecordingSink> Create(HRESULT answer = S_OK) {
    return ComPtr<RecordingSink>(new RecordingSink(answer));
  }

  // Takes effect from the next Invoke on; one already running goes on with the copy it took.
  void SetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(hook);
  }
  // Answers a copy, so a caller can go through it without the lock while further events arrive.
  std::vector<Invocation> Invocations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return invocations_;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    // The values follow the order of Invocation's members. The empty list, true and 0 stand if
    // parameters is null.
    Invocation invocation{dispid,
                          IsEqualIID(iid, IID_NULL),
                          locale,
                          flags,
                          {},
                          true,
                          0,
                          result != nullptr,
                          exception != nullptr,
                          argumentError != nullptr,
                          std::this_thread::get_id()};
    if (parameters != nullptr) {
      invocation.rgvargIsNull = parameters->rgvarg == nullptr;
      invocation.namedArguments = parameters->cNamedArgs;
      for (UINT i = 0; i < parameters->cArgs; ++i) {
        // The array belongs to the caller and need not outlive the call, so the arguments are
        // copied.
        invocation.rgvarg.push_back(FakeVariant::Copy(parameters->rgvarg[i]));
      }
    }
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      invocations_.push_back(std::move(invocation));
      hook = hook_;
    }
    // Runs after the recording and outside the lock. A hook that blocks would otherwise also block
    // Invocations(), and one that calls back into the sink would deadlock.
    if (hook) hook();
    return answer_;
  }

 private:
  explicit RecordingSink(HRESULT answer) : answer_(answer) {}

  // Set once at construction, so Invoke can read it without the lock.
  const HRESULT answer_;
  mutable std::mutex mutex_;
  std::function<void()> hook_;
  std::vector<Invocation> invocations_;
};

#endif  // TEVDS_TESTS_FAKES_CHECK_RECORDINGSINK_H_
