// FakeFinder: a scriptable, recording in-memory ICpFinder with the connection point
// of the finder's events (DIID__IMrsUPnPDeviceFinderEvents).
//
// A FakeComponent makes the finders that CoCreateInstance hands out (see
// FakeComponent::Finder); a test may also Create() one and use it directly.
//
// Release. A finder of a FakeComponent outlives the references it handed out, so
// that a test can read it afterwards, but it models a real finder's end: when the
// last reference goes, the finder is "released" (Released, WaitUntilReleased) and
// drops its connected sinks as a destroyed finder would. A call made on it after
// that, which on a real component would be a use of a destroyed object, is still
// answered as scripted and recorded, marked afterRelease (CallsAfterRelease).
//
// Recording. Every call of the ICpFinder operations, of QueryInterface for
// IConnectionPointContainer, and of FindConnectionPoint, Advise and Unadvise on its
// connection point is recorded in order with its arguments and the HRESULT the fake
// answered (Calls), and as a line of text (Log):
//   BeginSearch(<target>)  SearchAgain  EndSearch  LookupDevice(<udn>)
//   FetchDevice(<url>)  GetHeaderSetA  GetHeaderSetB  SetTimeout(<number>)
//   QueryInterface(IConnectionPointContainer)  FindConnectionPoint  Advise  Unadvise
// where a null BSTR argument is written <null>.
//
// Scripting. Fail(op, hr) makes every later call of `op` answer hr (out-values
// null), FailNth(op, n, hr) only its nth call; ReturnNull(op) makes LookupDevice,
// FetchDevice and GetHeaderSetA/B succeed with no object. Op::kQueryContainer
// scripts QueryInterface for IConnectionPointContainer (E_NOINTERFACE, say); a
// failing kFindConnectionPoint, kAdvise (CONNECT_E_CANNOTCONNECT, say) or
// kUnadvise leaves the connections as they were. LookupDevice answers from the
// devices scripted per UDN, FetchDevice from those scripted per URL (a null BSTR
// argument is looked up as the empty text); a key that was not scripted answers
// the missing-device result (E_FAIL unless set). The same device object is handed
// out at every call, with a new reference.
//
// Connection point. FindConnectionPoint answers the events DIID only
// (CONNECT_E_NOCONNECTION for others). Advise asks the sink for the events DIID,
// then for IDispatch (CONNECT_E_CANNOTCONNECT when it answers neither), keeps one
// reference to it and gives a non-zero cookie, different at each Advise; several
// sinks may be connected. Unadvise with a cookie that is not connected answers
// CONNECT_E_NOCONNECTION. What the real finder answers the same is checked by one
// table for both (tests/support/fakes/FinderContract.h).
// Destroying the finder releases the sinks still connected.
//
// Events. Raise...() delivers an event synchronously on the calling thread; Post...()
// queues it for the finder's own event thread, which delivers queued events one at
// a time, in order. Delivery calls IDispatch::Invoke on each connected sink, in
// Advise order, as a component's connection point does: the event's DISPID,
// IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, DISPPARAMS with the arguments last
// first (rgvarg[0] is the last; no named arguments; a null rgvarg without
// arguments), a result VARIANT (cleared afterwards), and null EXCEPINFO and
// argument-error pointers. Texts are VT_BSTR (a null text a null BSTR), numbers
// VT_I4. Each Invoke's HRESULT is recorded (Deliveries). An event that finds no sink
// connected when it is delivered is dropped and counted (DroppedEvents). No lock of
// the fake is held during Invoke, so a sink may call the finder (Unadvise
// included) from inside it.
//
// Unadvise and deliveries in progress, as with a real component: Unadvise does not
// wait for an Invoke in progress. Such an Invoke may go on, and finish, after
// Unadvise has returned, and the fake keeps its own reference to the sink until the
// Invoke has returned; but a delivery that looks the sinks up after Unadvise has
// removed one never calls that sink. The search state is not enforced: events are
// delivered to connected sinks before BeginSearch and after EndSearch alike, so a
// test can provoke late events.
//
// A queued event holds a reference to the finder until it has been delivered (so
// the finder is not Released before its queue is empty). Every operation may be
// called on any thread; the accessors return copies.
#ifndef TEVDS_TESTS_FAKES_FAKEFINDER_H_
#define TEVDS_TESTS_FAKES_FAKEFINDER_H_

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeEventThread.h"
#include "tests/fakes/FakeHeaderSet.h"
#include "tests/fakes/FakeScripting.h"
#include "tests/fakes/FakeVariant.h"
#include "upnp/UPnPCPLib.h"

class FakeDevice;

// The operations of FakeFinder, for scripting.
enum class FakeFinderOp {
  kBeginSearch,
  kSearchAgain,
  kEndSearch,
  kLookupDevice,
  kFetchDevice,
  kGetHeaderSetA,
  kGetHeaderSetB,
  kSetTimeout,
  kQueryContainer,  // QueryInterface for IConnectionPointContainer
  kFindConnectionPoint,
  kAdvise,
  kUnadvise,
};

class FakeFinder : public FakeDispatch<ICpFinder, IID_ICpFinder>,
                   public IConnectionPointContainer,
                   public FakeScripting<FakeFinder, FakeFinderOp> {
 public:
  using Op = FakeFinderOp;
  // One recorded call.
  struct Call {
    Op op;
    FakeText text;   // BeginSearch's target, LookupDevice's UDN, FetchDevice's URL
    LONG number;     // SetTimeout's value; the cookie of Advise (given) and Unadvise
    HRESULT result;  // what the fake answered
    std::thread::id thread;
    bool afterRelease;  // made after the finder was released (see above)
  };
  // One Invoke of a sink.
  struct Delivery {
    DISPID dispid;
    DWORD cookie;    // the sink's connection
    HRESULT result;  // what Invoke returned
    bool async;      // delivered on the event thread
    std::thread::id thread;
  };

  static ComPtr<FakeFinder> Create();

  // Scripting, besides Fail, FailNth, ReturnNull, Restore and CallCount.
  // LookupDevice(udn) answers `device` (a new reference each time; a null `device`:
  // S_OK and no device). The finder keeps a reference.
  FakeFinder& ScriptLookup(const std::wstring& udn, ICpDevice* device);
  // FetchDevice(url) answers `device`, in the same way.
  FakeFinder& ScriptFetch(const std::wstring& url, ICpDevice* device);
  // Scripts `device` for LookupDevice under its UDN and for FetchDevice under its
  // description URL (a null text as the empty key), and returns it for further
  // scripting.
  FakeDevice& AddDevice(const ComPtr<FakeDevice>& device);
  // What LookupDevice and FetchDevice answer for a key not scripted (E_FAIL at
  // first). S_OK makes them succeed with no device.
  FakeFinder& SetMissingDeviceResult(HRESULT result);
  // The two header sets handed out by GetHeaderSetA and GetHeaderSetB.
  FakeHeaderSet& HeaderSetA() { return *headerSetA_.Get(); }
  FakeHeaderSet& HeaderSetB() { return *headerSetB_.Get(); }

  // Observation.
  std::vector<Call> Calls() const;
  std::vector<Call> Calls(Op op) const;
  std::vector<std::wstring> Log() const;
  // Waits until `op` has been called at least `count` times: true, or false after
  // `timeout`.
  bool WaitForCalls(Op op, int count,
                    std::chrono::milliseconds timeout = FakeObject::kDefaultWait) const;
  // The number of sinks connected now.
  size_t ConnectionCount() const;
  // Waits until exactly `count` sinks are connected: true, or false after `timeout`.
  bool WaitForConnections(size_t count,
                          std::chrono::milliseconds timeout = FakeObject::kDefaultWait) const;
  // Whether every reference handed out has gone (finders of a FakeComponent only).
  bool Released() const;
  // Waits until Released(): true, or false after `timeout`.
  bool WaitUntilReleased(std::chrono::milliseconds timeout = FakeObject::kDefaultWait) const;
  // The number of calls recorded after the finder was released.
  int CallsAfterRelease() const;

  // Events, delivered synchronously on the calling thread.
  // Each answers S_OK when every sink's Invoke succeeded, else the first failing
  // Invoke's HRESULT; CONNECT_E_NOCONNECTION when no sink was connected (the event
  // is dropped and counted).
  HRESULT RaiseFinderNotice();
  HRESULT RaiseDeviceAppeared(const wchar_t* udn, LONG value = 0);
  HRESULT RaiseDeviceDisappeared(const wchar_t* udn);
  HRESULT RaiseFinderReport(LONG first, LONG second, LONG third, LONG fourth);
  // Any DISPID, with `arguments` in declared order (first argument first).
  HRESULT RaiseEvent(DISPID dispid, std::vector<FakeVariant> arguments);

  // Events, queued for the event thread.
  void PostFinderNotice();
  void PostDeviceAppeared(const wchar_t* udn, LONG value = 0);
  void PostDeviceDisappeared(const wchar_t* udn);
  void PostFinderReport(LONG first, LONG second, LONG third, LONG fourth);
  void PostEvent(DISPID dispid, std::vector<FakeVariant> arguments);
  // Waits until every event posted so far has been delivered (or dropped): true, or
  // false after `timeout`. Not from the event thread.
  bool WaitForEvents(std::chrono::milliseconds timeout = FakeObject::kDefaultWait);
  // The event thread's id (a default id before the first Post).
  std::thread::id EventThreadId() const { return events_.Id(); }

  std::vector<Delivery> Deliveries() const;
  int DroppedEvents() const;

  // COM.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return AddRefObject(); }
  ULONG STDMETHODCALLTYPE Release() override { return ReleaseObject(); }

  HRESULT STDMETHODCALLTYPE BeginSearch(BSTR target) override;
  HRESULT STDMETHODCALLTYPE SearchAgain() override;
  HRESULT STDMETHODCALLTYPE EndSearch() override;
  HRESULT STDMETHODCALLTYPE LookupDevice(BSTR udn, ICpDevice** device) override;
  HRESULT STDMETHODCALLTYPE FetchDevice(BSTR url, ICpDevice** device) override;
  HRESULT STDMETHODCALLTYPE GetHeaderSetA(ICpHeaderSet** headers) override;
  HRESULT STDMETHODCALLTYPE GetHeaderSetB(ICpHeaderSet** headers) override;
  HRESULT STDMETHODCALLTYPE SetTimeout(LONG milliseconds) override;

  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  friend class FakeComponent;
  friend class FakeConnectionPoint;

  struct Event {
    DISPID dispid;
    std::vector<FakeVariant> arguments;  // declared order
  };
  struct Connection {
    DWORD cookie;
    ComPtr<IDispatch> sink;
  };
  using DeviceTable = std::map<std::wstring, ComPtr<ICpDevice>>;

  FakeFinder();
  ~FakeFinder() override;

  // The FakeComponent's hold, which is no COM reference: Retain makes the finder
  // stay when its count reaches 0; MarkHandedOut tells it that CoCreateInstance
  // gave it out; Discard ends the hold and tells whether the finder is to be deleted
  // now (no reference left), else its last Release deletes it.
  void Retain();
  void MarkHandedOut();
  bool Discard();
  void LastReferenceReleased() override;

  // The connection point's Advise and Unadvise.
  HRESULT AdviseSink(IUnknown* sink, DWORD* cookie);
  HRESULT UnadviseSink(DWORD cookie);

  HRESULT AnswerDevice(Op op, const DeviceTable& table, BSTR key, ICpDevice** device);
  HRESULT AnswerHeaderSet(Op op, FakeHeaderSet* set, ICpHeaderSet** headers);
  void Record(Op op, const FakeText& text, LONG number, HRESULT result);
  void Post(Event event);
  HRESULT Deliver(const Event& event, bool async);
  // The sink of `cookie` if it is still connected; empty otherwise.
  ComPtr<IDispatch> ConnectedSink(DWORD cookie) const;
  std::vector<DWORD> ConnectedCookies() const;

  ComPtr<FakeHeaderSet> headerSetA_;
  ComPtr<FakeHeaderSet> headerSetB_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
  DeviceTable lookups_;
  DeviceTable fetches_;
  HRESULT missingDevice_;
  std::vector<Connection> connections_;
  DWORD nextCookie_;
  std::vector<Delivery> deliveries_;
  int dropped_;
  bool retained_;
  bool handedOut_;
  bool released_;

  // Last, so that it is stopped before anything it might use goes.
  FakeEventThread events_;
};

#endif  // TEVDS_TESTS_FAKES_FAKEFINDER_H_
