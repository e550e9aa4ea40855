/*
 * Registers a class factory with COM so that creating a finder yields a fake one, and hands the
 * fakes out in index order. Finders are built on demand, either when a test asks for one in
 * advance or when a creation request needs it. The list and handedOut_, the index of the next
 * finder to give out, are guarded by mutex_.
 */
#include "tests/fakes/FakeComponent.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "upnp/UPnPCPLib.h"

FakeComponent::FakeComponent(DWORD model)
    : factory_(FakeClassFactory::Create(this)), cookie_(0), handedOut_(0) {
  HRESULT result = CoInitializeEx(nullptr, model);
  if (FAILED(result)) {
    factory_->Detach();
    throw std::runtime_error("CoInitializeEx failed: " + std::to_string(result));
  }
  result = CoRegisterClassObject(CLSID_CpFinder, factory_.Get(), CLSCTX_INPROC_SERVER,
                                 REGCLS_MULTIPLEUSE, &cookie_);
  if (FAILED(result)) {
    CoUninitialize();
    factory_->Detach();
    throw std::runtime_error("CoRegisterClassObject failed: " + std::to_string(result));
  }
}

FakeComponent::~FakeComponent() {
  CoRevokeClassObject(cookie_);
  CoUninitialize();
  // Waits for a creation in progress, so the loop below can walk the finders without the lock.
  factory_->Detach();
  for (FakeFinder* finder : finders_) {
    if (finder->Discard()) delete finder;
  }
}

FakeFinder& FakeComponent::Finder(size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Prepared(index);
}

void FakeComponent::ForEachFinder(std::function<void(FakeFinder&)> setup) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Finders already handed out are left alone, and ones built later get the setup from setups_. It
  // runs with mutex_ held, so it must not call back into methods that take that lock.
  for (size_t i = handedOut_; i < finders_.size(); ++i) setup(*finders_[i]);
  setups_.push_back(std::move(setup));
}

void FakeComponent::FailCreation(HRESULT result) { script_.Fail(Op::kCreateInstance, result); }

void FakeComponent::FailNthCreation(int nth, HRESULT result) {
  script_.FailNth(Op::kCreateInstance, nth, result);
}

void FakeComponent::RestoreCreation() { script_.Restore(Op::kCreateInstance); }

int FakeComponent::CreationAttempts() const { return script_.Count(Op::kCreateInstance); }

size_t FakeComponent::FindersCreated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handedOut_;
}

bool FakeComponent::WaitForFinders(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return created_.wait_for(lock, timeout, [&] { return handedOut_ >= count; });
}

HRESULT FakeComponent::CreateFinder(REFIID iid, void** object) {
  FakeCallOutcome outcome = script_.Enter(Op::kCreateInstance);
  // A scripted failure counts as an attempt but uses up no finder: the next success gets the same
  // index.
  if (outcome.fail) return outcome.result;
  std::lock_guard<std::mutex> lock(mutex_);
  FakeFinder& finder = Prepared(handedOut_);
  HRESULT result = finder.QueryInterface(iid, object);
  if (FAILED(result)) return result;
  finder.MarkHandedOut();
  ++handedOut_;
  created_.notify_all();
  return result;
}

// The caller must hold mutex_. Asking for index 2 of an empty list builds finders 0, 1 and 2. The
// list stores pointers, so references returned earlier stay valid as it grows.
FakeFinder& FakeComponent::Prepared(size_t index) {
  while (finders_.size() <= index) {
    finders_.push_back(new FakeFinder());
    finders_.back()->Retain();
    for (const auto& setup : setups_) setup(*finders_.back());
  }
  return *finders_[index];
}
