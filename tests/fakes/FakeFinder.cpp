/*
 * Answers finder calls from scripted outcomes and device tables, records them, and delivers events
 * to connected sinks. A scripted operation enters script_, works out its result and then calls
 * Record, which locks mutex_ itself and so must be called without it. That mutex guards the
 * tables, calls, connections, deliveries and lifetime flags, and changed_ wakes the waiting
 * methods. Raise methods deliver on the calling thread and Post methods on the thread of events_,
 * both through Deliver. Sink code is called, and sinks are released, outside the lock, because
 * they may call back into the finder.
 */
#include "tests/fakes/FakeFinder.h"

#include <algorithm>
#include <utility>

#include "tests/fakes/FakeConnectionPoint.h"
#include "tests/fakes/FakeDevice.h"

namespace {

// These names make up the lines of Log, so a changed name changes what tests compare. The final
// "?" answers a value that has no case.
const wchar_t* OpName(FakeFinder::Op op) {
  switch (op) {
    case FakeFinder::Op::kBeginSearch:
      return L"BeginSearch";
    case FakeFinder::Op::kSearchAgain:
      return L"SearchAgain";
    case FakeFinder::Op::kEndSearch:
      return L"EndSearch";
    case FakeFinder::Op::kLookupDevice:
      return L"LookupDevice";
    case FakeFinder::Op::kFetchDevice:
      return L"FetchDevice";
    case FakeFinder::Op::kGetHeaderSetA:
      return L"GetHeaderSetA";
    case FakeFinder::Op::kGetHeaderSetB:
      return L"GetHeaderSetB";
    case FakeFinder::Op::kSetTimeout:
      return L"SetTimeout";
    case FakeFinder::Op::kQueryContainer:
      return L"QueryInterface(IConnectionPointContainer)";
    case FakeFinder::Op::kFindConnectionPoint:
      return L"FindConnectionPoint";
    case FakeFinder::Op::kAdvise:
      return L"Advise";
    case FakeFinder::Op::kUnadvise:
      return L"Unadvise";
  }
  return L"?";
}

// Adds the argument only where it identifies the call: a timeout of 5000 gives "SetTimeout(5000)"
// and a null search target "BeginSearch(<null>)". Advise and Unadvise appear without their cookie,
// which is found in Call::number.
std::wstring LogLine(const FakeFinder::Call& call) {
  std::wstring line = OpName(call.op);
  switch (call.op) {
    case FakeFinder::Op::kBeginSearch:
    case FakeFinder::Op::kLookupDevice:
    case FakeFinder::Op::kFetchDevice:
      line += L"(" + call.text.value_or(L"<null>") + L")";
      break;
    case FakeFinder::Op::kSetTimeout:
      line += L"(" + std::to_wstring(call.number) + L")";
      break;
    default:
      break;
  }
  return line;
}

// The arguments of one Invoke: copies of an event's arguments, last first, owned
// here and cleared after the call.
class InvokeArguments {
 public:
  // The vector starts zeroed, which makes every element VT_EMPTY, so Clear may run even when only
  // some of the copies were made.
  explicit InvokeArguments(const std::vector<FakeVariant>& declared) : values_(declared.size()) {
    for (size_t i = 0; i < declared.size(); ++i) {
      // IDispatch::Invoke expects arguments in reverse. For an appeared device, declared as {udn,
      // value}, i = 0 copies declared[1], the value, and i = 1 copies declared[0], the udn.
      if (FAILED(declared[declared.size() - 1 - i].CopyTo(&values_[i]))) {
        // The destructor does not run for an object whose constructor throws, so the copies made
        // so far are freed here.
        Clear();
        throw std::bad_alloc();
      }
    }
  }
  // A member-wise copy would share the BSTRs, and both destructors would free them.
  InvokeArguments(const InvokeArguments&) = delete;
  InvokeArguments& operator=(const InvokeArguments&) = delete;
  ~InvokeArguments() { Clear(); }

  // The result points into values_, so this object must outlive the Invoke that uses it. There are
  // no named arguments, and an event without arguments passes a null array.
  DISPPARAMS Parameters() {
    return DISPPARAMS{values_.empty() ? nullptr : values_.data(), nullptr,
                      static_cast<UINT>(values_.size()), 0};
  }

 private:
  void Clear() {
    for (VARIANT& value : values_) VariantClear(&value);
  }
  std::vector<VARIANT> values_;
};

}  // namespace

ComPtr<FakeFinder> FakeFinder::Create() { return ComPtr<FakeFinder>(new FakeFinder()); }

// Cookies count up from nextCookie_, so the first two connections get 0x1001 and 0x1002. Zero is
// what AdviseSink reports when it fails. Until SetMissingDeviceResult is called, an unknown device
// answers E_FAIL.
FakeFinder::FakeFinder()
    : headerSetA_(FakeHeaderSet::Create()),
      headerSetB_(FakeHeaderSet::Create()),
      missingDevice_(E_FAIL),
      nextCookie_(0x1001),
      dropped_(0),
      retained_(false),
      handedOut_(false),
      released_(false) {}

// Each queued event holds a reference, so none should be waiting by now. The last reference may,
// however, go with a task on the event thread itself, in which case Stop detaches that thread
// instead of joining it.
FakeFinder::~FakeFinder() { events_.Stop(); }

// Scripting the same key again replaces the entry. A null device is still an entry: it bypasses
// the missing-device result, unlike a key that was never scripted.
FakeFinder& FakeFinder::ScriptLookup(const std::wstring& udn, ICpDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  lookups_[udn] = ComPtr<ICpDevice>(device);
  return *this;
}

FakeFinder& FakeFinder::ScriptFetch(const std::wstring& url, ICpDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  fetches_[url] = ComPtr<ICpDevice>(device);
  return *this;
}

// The keys are read once, here, so changing the device's UDN or URL afterwards does not move its
// entries. A null text is filed under the empty key, where AnswerDevice also looks for a null
// argument. Embedded devices get no entry of their own.
FakeDevice& FakeFinder::AddDevice(const ComPtr<FakeDevice>& device) {
  ScriptLookup(device->Udn().value_or(L""), device.Get());
  ScriptFetch(device->DescriptionUrl().value_or(L""), device.Get());
  return *device.Get();
}

// S_OK here makes an unknown key succeed with no object.
FakeFinder& FakeFinder::SetMissingDeviceResult(HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  missingDevice_ = result;
  return *this;
}

std::vector<FakeFinder::Call> FakeFinder::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<FakeFinder::Call> FakeFinder::Calls(Op op) const {
  std::vector<Call> selected;
  std::lock_guard<std::mutex> lock(mutex_);
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(selected),
               [op](const Call& call) { return call.op == op; });
  return selected;
}

std::vector<std::wstring> FakeFinder::Log() const {
  std::vector<std::wstring> lines;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Call& call : calls_) lines.push_back(LogLine(call));
  return lines;
}

// Satisfied by `count` or more calls, earlier ones included, so it can return at once.
bool FakeFinder::WaitForCalls(Op op, int count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::count_if(calls_.begin(), calls_.end(),
                         [op](const Call& call) { return call.op == op; }) >= count;
  });
}

size_t FakeFinder::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_.size();
}

// Waits for exactly `count`, so it can also wait for disconnection with 0. A number that is only
// passed through briefly may be missed.
bool FakeFinder::WaitForConnections(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connections_.size() == count; });
}

bool FakeFinder::Released() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return released_;
}

bool FakeFinder::WaitUntilReleased(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return released_; });
}

// Relies on the flag that Record stored with each call, so calls made before the release never
// count.
int FakeFinder::CallsAfterRelease() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                        [](const Call& call) { return call.afterRelease; }));
}

HRESULT FakeFinder::RaiseFinderNotice() { return RaiseEvent(DISPID_CpFinderNotice, {}); }

// Arguments are listed in declared order; InvokeArguments does the reversing.
HRESULT FakeFinder::RaiseDeviceAppeared(const wchar_t* udn, LONG value) {
  return RaiseEvent(DISPID_CpDeviceAppeared, {FakeVariant::Text(udn), FakeVariant::Long(value)});
}

HRESULT FakeFinder::RaiseDeviceDisappeared(const wchar_t* udn) {
  return RaiseEvent(DISPID_CpDeviceDisappeared, {FakeVariant::Text(udn)});
}

HRESULT FakeFinder::RaiseFinderReport(LONG first, LONG second, LONG third, LONG fourth) {
  return RaiseEvent(DISPID_CpFinderReport, {FakeVariant::Long(first), FakeVariant::Long(second),
                                            FakeVariant::Long(third), FakeVariant::Long(fourth)});
}

// Returns after every sink has been called, on this thread. A caller holding a lock that a sink's
// handler also needs would deadlock.
HRESULT FakeFinder::RaiseEvent(DISPID dispid, std::vector<FakeVariant> arguments) {
  return Deliver(Event{dispid, std::move(arguments)}, false);
}

void FakeFinder::PostFinderNotice() { PostEvent(DISPID_CpFinderNotice, {}); }

void FakeFinder::PostDeviceAppeared(const wchar_t* udn, LONG value) {
  PostEvent(DISPID_CpDeviceAppeared, {FakeVariant::Text(udn), FakeVariant::Long(value)});
}

void FakeFinder::PostDeviceDisappeared(const wchar_t* udn) {
  PostEvent(DISPID_CpDeviceDisappeared, {FakeVariant::Text(udn)});
}

void FakeFinder::PostFinderReport(LONG first, LONG second, LONG third, LONG fourth) {
  PostEvent(DISPID_CpFinderReport, {FakeVariant::Long(first), FakeVariant::Long(second),
                                    FakeVariant::Long(third), FakeVariant::Long(fourth)});
}

void FakeFinder::PostEvent(DISPID dispid, std::vector<FakeVariant> arguments) {
  Post(Event{dispid, std::move(arguments)});
}

// Covers queued events as well as the one being delivered; called from a sink on the event thread,
// it would wait for its own task until the timeout.
bool FakeFinder::WaitForEvents(std::chrono::milliseconds timeout) {
  return events_.WaitIdle(timeout);
}

std::vector<FakeFinder::Delivery> FakeFinder::Deliveries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deliveries_;
}

int FakeFinder::DroppedEvents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return dropped_;
}

// Only the connection point container query is scripted and recorded; other interfaces go straight
// to the base. A null `object` still uses up a scripted call and is recorded with E_POINTER.
HRESULT FakeFinder::QueryInterface(REFIID iid, void** object) {
  if (!IsEqualIID(iid, IID_IConnectionPointContainer)) {
    return FakeDispatch<ICpFinder, IID_ICpFinder>::QueryInterface(iid, object);
  }
  FakeCallOutcome outcome = script_.Enter(Op::kQueryContainer);
  HRESULT result = E_POINTER;
  if (object != nullptr) {
    *object = nullptr;
    result = outcome.Plain();
    if (!outcome.fail) {
      // The caller's reference. The cast that follows selects the container's own base subobject,
      // whose address can differ from that of the ICpFinder one.
      AddRefObject();
      *object = static_cast<IConnectionPointContainer*>(this);
    }
  }
  Record(Op::kQueryContainer, FakeText(), 0, result);
  return result;
}

HRESULT FakeFinder::BeginSearch(BSTR target) {
  // Only the result is simulated: no search starts, and events come solely from the Raise and Post
  // methods.
  HRESULT result = script_.Enter(Op::kBeginSearch).Plain();
  Record(Op::kBeginSearch, FakeTextFromBstr(target), 0, result);
  return result;
}

HRESULT FakeFinder::SearchAgain() {
  HRESULT result = script_.Enter(Op::kSearchAgain).Plain();
  Record(Op::kSearchAgain, FakeText(), 0, result);
  return result;
}

HRESULT FakeFinder::EndSearch() {
  HRESULT result = script_.Enter(Op::kEndSearch).Plain();
  Record(Op::kEndSearch, FakeText(), 0, result);
  return result;
}

HRESULT FakeFinder::LookupDevice(BSTR udn, ICpDevice** device) {
  return AnswerDevice(Op::kLookupDevice, lookups_, udn, device);
}

HRESULT FakeFinder::FetchDevice(BSTR url, ICpDevice** device) {
  return AnswerDevice(Op::kFetchDevice, fetches_, url, device);
}

HRESULT FakeFinder::GetHeaderSetA(ICpHeaderSet** headers) {
  return AnswerHeaderSet(Op::kGetHeaderSetA, headerSetA_.Get(), headers);
}

HRESULT FakeFinder::GetHeaderSetB(ICpHeaderSet** headers) {
  return AnswerHeaderSet(Op::kGetHeaderSetB, headerSetB_.Get(), headers);
}

HRESULT FakeFinder::SetTimeout(LONG milliseconds) {
  HRESULT result = script_.Enter(Op::kSetTimeout).Plain();
  Record(Op::kSetTimeout, FakeText(), milliseconds, result);
  return result;
}

HRESULT FakeFinder::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points != nullptr) *points = nullptr;
  return E_NOTIMPL;
}

// A null `point` is checked first, then a scripted failure, then the interface identifier. Success
// creates a new point each time, and Detach passes its reference to the caller.
HRESULT FakeFinder::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  FakeCallOutcome outcome = script_.Enter(Op::kFindConnectionPoint);
  HRESULT result = E_POINTER;
  if (point != nullptr) {
    *point = nullptr;
    if (outcome.fail) {
      result = outcome.result;
    } else if (!IsEqualIID(iid, DIID__IMrsUPnPDeviceFinderEvents)) {
      result = CONNECT_E_NOCONNECTION;
    } else {
      *point = FakeConnectionPoint::Create(this).Detach();
      result = S_OK;
    }
  }
  Record(Op::kFindConnectionPoint, FakeText(), 0, result);
  return result;
}

namespace {

// The sink's events interface, or its IDispatch when it does not name the events
// interface, as a component's connection point takes it.
bool AnswersEvents(IUnknown* sink, ComPtr<IDispatch>* events) {
  // A success code with a null pointer counts as a refusal, so IDispatch is tried next; if that
  // yields nothing either, AdviseSink answers CONNECT_E_CANNOTCONNECT.
  if (SUCCEEDED(sink->QueryInterface(DIID__IMrsUPnPDeviceFinderEvents, events->OutVoid())) &&
      *events) {
    return true;
  }
  return SUCCEEDED(sink->QueryInterface(IID_IDispatch, events->OutVoid())) && *events;
}

}  // namespace

HRESULT FakeFinder::AdviseSink(IUnknown* sink, DWORD* cookie) {
  FakeCallOutcome outcome = script_.Enter(Op::kAdvise);
  if (cookie != nullptr) *cookie = 0;
  HRESULT result = S_OK;
  DWORD given = 0;
  ComPtr<IDispatch> events;
  if (sink == nullptr || cookie == nullptr) {
    result = E_POINTER;
  } else if (outcome.fail) {
    result = outcome.result;
  } else if (!AnswersEvents(sink, &events)) {
    result = CONNECT_E_CANNOTCONNECT;
  } else {
    // Locked only now, because AnswersEvents runs the sink's QueryInterface, which could call this
    // finder and block on a mutex already held.
    std::lock_guard<std::mutex> lock(mutex_);
    given = nextCookie_++;
    connections_.push_back(Connection{given, events});
    *cookie = given;
  }
  // Recorded after the connection is stored, with cookie 0 on failure. The notification in Record
  // is also what wakes WaitForConnections.
  Record(Op::kAdvise, FakeText(), static_cast<LONG>(given), result);
  return result;
}

HRESULT FakeFinder::UnadviseSink(DWORD cookie) {
  FakeCallOutcome outcome = script_.Enter(Op::kUnadvise);
  HRESULT result = outcome.Plain();
  // Released after the lock, when this call ends: the sink may go with it.
  ComPtr<IDispatch> released;
  // A scripted failure leaves the connection in place, so the sink goes on receiving events.
  if (!outcome.fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto connection = std::find_if(connections_.begin(), connections_.end(),
                                   [cookie](const Connection& c) { return c.cookie == cookie; });
    // Reached for a cookie never given out and for a second Unadvise with the same one.
    if (connection == connections_.end()) {
      result = CONNECT_E_NOCONNECTION;
    } else {
      // Moved out before the erase, which would otherwise release the sink under the lock.
      released = std::move(connection->sink);
      connections_.erase(connection);
    }
  }
  Record(Op::kUnadvise, FakeText(), static_cast<LONG>(cookie), result);
  return result;
}

// From now on the finder outlives its last reference, until Discard ends this.
void FakeFinder::Retain() {
  std::lock_guard<std::mutex> lock(mutex_);
  retained_ = true;
}

void FakeFinder::MarkHandedOut() {
  std::lock_guard<std::mutex> lock(mutex_);
  handedOut_ = true;
}

// True means no reference is left whose release could delete the finder, so the caller must
// dispose of it. False leaves that to the last Release.
bool FakeFinder::Discard() {
  std::lock_guard<std::mutex> lock(mutex_);
  retained_ = false;
  return RefCount() == 0;
}

void FakeFinder::LastReferenceReleased() {
  // Dropped after the lock: a sink's destructor may call anything.
  std::vector<Connection> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (retained_) {
      // A test may post events before the finder is handed out, and the reference such an event
      // takes also drops to zero; that must not count as a release. After the real release, later
      // references coming and going change nothing.
      if (handedOut_ && !released_) {
        released_ = true;
        // The sinks are let go as if the finder had been destroyed, so ConnectionCount becomes 0.
        dropped.swap(connections_);
        changed_.notify_all();
      }
      return;
    }
  }
  // The lock's scope has ended by here, because the mutex is destroyed with the object.
  delete this;
}

// Shared path of both device calls. `table` is a member guarded by mutex_, so it is read only
// under the lock, and `found` holds its own reference in case the entry is replaced afterwards.
HRESULT FakeFinder::AnswerDevice(Op op, const DeviceTable& table, BSTR key, ICpDevice** device) {
  FakeText text = FakeTextFromBstr(key);
  FakeCallOutcome outcome = script_.Enter(op);
  ComPtr<ICpDevice> found;
  HRESULT missing = S_OK;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null key is looked up as empty text but recorded as null, so the log still tells them
    // apart.
    auto entry = table.find(text.value_or(std::wstring()));
    if (entry == table.end()) {
      missing = missingDevice_;
    } else {
      found = entry->second;
    }
  }
  HRESULT result;
  // The missing-device result ranks last: a null out-pointer, a scripted failure and a scripted
  // null are all settled by the outcome instead. With nothing scripted, an unknown UDN gives a
  // null device and E_FAIL.
  if (device != nullptr && !outcome.fail && !outcome.null && missing != S_OK) {
    *device = nullptr;
    result = missing;
  } else {
    result = outcome.Object<ICpDevice>(found.Get(), device);
  }
  Record(op, text, 0, result);
  return result;
}

HRESULT FakeFinder::AnswerHeaderSet(Op op, FakeHeaderSet* set, ICpHeaderSet** headers) {
  HRESULT result = script_.Enter(op).Object<ICpHeaderSet>(set, headers);
  Record(op, FakeText(), 0, result);
  return result;
}

// Runs once the result is known, so overlapping calls are listed in order of completion, and a
// test woken by WaitForCalls finds the call's effect already in place. released_ is read under the
// same lock as the entry is added.
void FakeFinder::Record(Op op, const FakeText& text, LONG number, HRESULT result) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(Call{op, text, number, result, std::this_thread::get_id(), released_});
  changed_.notify_all();
}

void FakeFinder::Post(Event event) {
  // Keeps the finder alive until the event has been delivered. A release by the code under test is
  // therefore marked only after its queued events have gone.
  ComPtr<FakeFinder> self(this);
  events_.Post([self, event] { self->Deliver(event, true); });
}

HRESULT FakeFinder::Deliver(const Event& event, bool async) {
  HRESULT answer = S_OK;
  bool delivered = false;
  // Works from a snapshot of cookies and looks each one up again just before its call. If the
  // first sink's handler unadvises the second, the second is skipped; a sink connected meanwhile
  // does not get this event.
  for (DWORD cookie : ConnectedCookies()) {
    // Copied anew for each sink, so one that alters its arguments does not affect the next.
    InvokeArguments arguments(event.arguments);
    DISPPARAMS parameters = arguments.Parameters();
    // This reference keeps the sink alive during Invoke even if it is unadvised meanwhile;
    // UnadviseSink does not wait for a delivery under way.
    ComPtr<IDispatch> sink = ConnectedSink(cookie);
    if (!sink) continue;
    VARIANT result;
    VariantInit(&result);
    HRESULT invoked = sink->Invoke(event.dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                   &parameters, &result, nullptr, nullptr);
    // The returned value is ignored, but it may own memory, such as a BSTR.
    VariantClear(&result);
    delivered = true;
    // Keeps the first failure while the remaining sinks still get the event: answers of S_OK,
    // E_FAIL and E_ABORT give E_FAIL.
    if (FAILED(invoked) && SUCCEEDED(answer)) answer = invoked;
    std::lock_guard<std::mutex> lock(mutex_);
    deliveries_.push_back(
        Delivery{event.dispid, cookie, invoked, async, std::this_thread::get_id()});
    changed_.notify_all();
  }
  if (delivered) return answer;
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted once per event, when no sink was called, whether none was connected or all had gone
  // since the snapshot.
  ++dropped_;
  changed_.notify_all();
  return CONNECT_E_NOCONNECTION;
}

// An empty pointer tells Deliver that the connection has ended since its snapshot.
ComPtr<IDispatch> FakeFinder::ConnectedSink(DWORD cookie) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Connection& connection : connections_) {
    if (connection.cookie == cookie) return connection.sink;
  }
  return ComPtr<IDispatch>();
}

// Lists cookies in the order the sinks connected, which is therefore the order of delivery.
std::vector<DWORD> FakeFinder::ConnectedCookies() const {
  std::vector<DWORD> cookies;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Connection& connection : connections_) cookies.push_back(connection.cookie);
  return cookies;
}
