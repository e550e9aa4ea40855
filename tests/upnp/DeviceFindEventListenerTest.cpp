/*
 * Tests a COM event sink that takes a finder's events through IDispatch::Invoke, checks and
 * unpacks their arguments, and passes them to an owner whose answer becomes the HRESULT. The cases
 * build calls with Arguments and send most of them through the Invoke helper; owners that record,
 * throw or block show what arrives and what comes back. The owner is set with SetOwner and cleared
 * with null, and without one the event handlers answer E_FAIL. The sink's reference count starts
 * at zero, so a new sink needs an AddRef, which SinkHolder gives.
 */
#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/BStr.h"
#include "platform/Variant.h"
#include "tests/support/fixtures/WaitFor.h"
#include "upnp/DeviceFindEventListener.h"
#include "upnp/UPnPCPLib.h"

namespace {

// Records every report it receives.
class RecordingOwner : public IDeviceFindEventListenerOwner {
 public:
  long OnFinderNotice() override { return Record(L"notice"); }
  long OnDeviceAppeared(const wchar_t* udn) override {
    return Record(std::wstring(L"appeared ") + udn);
  }
  long OnDeviceDisappeared(const wchar_t* udn) override {
    return Record(std::wstring(L"disappeared ") + udn);
  }
  long OnFinderReport(LONG first, LONG second) override {
    return Record(L"report " + std::to_wstring(first) + L" " + std::to_wstring(second));
  }

  std::vector<std::wstring> Reports() {
    std::lock_guard<std::mutex> hold(mutex);
    return reports;
  }

  // The answer to every report. Set it before events start, since it is written without the mutex.
  long result = 0;

 private:
  long Record(const std::wstring& report) {
    std::lock_guard<std::mutex> hold(mutex);
    reports.push_back(report);
    return result;
  }
  std::mutex mutex;
  std::vector<std::wstring> reports;
};

// Holds one counted reference on a new sink.
class SinkHolder {
 public:
  // The count of a new sink is 0, so this AddRef makes it 1 and the Release below destroys it.
  SinkHolder() : sink(new DeviceFindEventListener()) { sink->AddRef(); }
  ~SinkHolder() { sink->Release(); }
  DeviceFindEventListener* operator->() const { return sink; }
  DeviceFindEventListener* sink;
};

// Arguments in declared order; DISPPARAMS wants them last first.
class Arguments {
 public:
  Arguments& Text(const wchar_t* text) {
    values.emplace_back();
    VARIANT& value = values.back();
    VariantInit(&value);
    value.vt = VT_BSTR;
    // Null text stays a null BSTR, which COM takes as an empty string; other text becomes a copy
    // that the destructor frees.
    value.bstrVal = text == nullptr ? nullptr : SysAllocString(text);
    return *this;
  }
  Arguments& Number(LONG number) { return Typed(VT_I4, number); }
  // A number of type `type` (VT_I4, VT_UI4, VT_INT, VT_I2, ...), or VT_EMPTY.
  Arguments& Typed(VARTYPE type, LONG number) {
    // A new element starts out zeroed, so a pointer type such as VT_BSTR or VT_DISPATCH given
    // number 0 holds a null pointer across its full width, and VariantClear finds nothing to free.
    // Give such types no other number.
    values.emplace_back();
    VARIANT& value = values.back();
    VariantInit(&value);
    value.vt = type;
    if (type == VT_I2) {
      value.iVal = static_cast<SHORT>(number);
    } else {
      value.lVal = number;
    }
    return *this;
  }
  // A VT_BYREF|VT_BSTR pointing at `text`, which the caller keeps.
  Arguments& TextByReference(BSTR* text) {
    values.emplace_back();
    VARIANT& value = values.back();
    VariantInit(&value);
    // VT_BYREF makes VariantClear leave the text alone, so one BSTR can serve many calls. A null
    // `text` gives a reference to nothing, unlike a reference to a null BSTR.
    value.vt = VT_BYREF | VT_BSTR;
    value.pbstrVal = text;
    return *this;
  }
  ~Arguments() {
    // Clears `values` only; clearing the copies in `reversed` too would free each text twice.
    for (VARIANT& value : values) VariantClear(&value);
  }
  // Builds the reversed array anew on each call: Text(L"uuid:root").Number(77) gives rgvarg[0] =
  // 77 and rgvarg[1] = the UDN. The result points into this object, so it is good only while the
  // object lives and until the next call rebuilds it.
  DISPPARAMS* Parameters() {
    reversed.assign(values.rbegin(), values.rend());
    parameters.rgvarg = reversed.empty() ? nullptr : reversed.data();
    parameters.rgdispidNamedArgs = nullptr;
    parameters.cArgs = static_cast<UINT>(reversed.size());
    parameters.cNamedArgs = 0;
    return &parameters;
  }

 private:
  std::vector<VARIANT> values;
  std::vector<VARIANT> reversed;  // shallow copies; `values` owns the texts
  DISPPARAMS parameters;
};

HRESULT Invoke(DeviceFindEventListener* sink, DISPID id, Arguments& arguments) {
  VARIANT result;
  // Starts empty, so the check after the call notices a sink that writes a return value.
  VariantInit(&result);
  HRESULT hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                            arguments.Parameters(), &result, nullptr, nullptr);
  EXPECT_EQ(result.vt, VT_EMPTY) << "the events return no value";
  return hr;
}

// Raises each of the four events once, with well-formed arguments, in DISPID order:
// FinderNotice; DeviceAppeared uuid:root; DeviceDisappeared uuid:root; FinderReport
// 1 2 3 4. Gives the sink's answers in the same order.
std::vector<HRESULT> InvokeEveryEvent(DeviceFindEventListener* sink) {
  Arguments none;
  Arguments appeared;
  appeared.Text(L"uuid:root").Number(77);
  Arguments disappeared;
  disappeared.Text(L"uuid:root");
  Arguments report;
  report.Number(1).Number(2).Number(3).Number(4);
  return {Invoke(sink, DISPID_CpFinderNotice, none),
          Invoke(sink, DISPID_CpDeviceAppeared, appeared),
          Invoke(sink, DISPID_CpDeviceDisappeared, disappeared),
          Invoke(sink, DISPID_CpFinderReport, report)};
}

// An owner whose every report throws what `Throw` throws.
class ThrowingOwner : public IDeviceFindEventListenerOwner {
 public:
  explicit ThrowingOwner(std::function<void()> raise) : raise_(std::move(raise)) {}
  long OnFinderNotice() override { return Throw(); }
  long OnDeviceAppeared(const wchar_t*) override { return Throw(); }
  long OnDeviceDisappeared(const wchar_t*) override { return Throw(); }
  long OnFinderReport(LONG, LONG) override { return Throw(); }

 private:
  long Throw() {
    // Leaves by the exception; if raise_ returned normally, the 0 below would become S_OK and the
    // test would fail.
    raise_();
    return 0;
  }
  std::function<void()> raise_;
};

// Nothing the owner throws reaches the component: running out of memory is
// E_OUTOFMEMORY, anything else E_UNEXPECTED.
TEST(DeviceFindEventListenerTest, WhatTheOwnerThrowsStaysInTheSink) {
  const struct {
    const char* what;
    std::function<void()> raise;
    HRESULT answer;
  } kThrown[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"runtime_error", [] { throw std::runtime_error("owner"); }, E_UNEXPECTED},
      {"an int", [] { throw 5; }, E_UNEXPECTED},
  };
  for (const auto& thrown : kThrown) {
    SCOPED_TRACE(thrown.what);
    SinkHolder sink;
    ThrowingOwner owner(thrown.raise);
    sink->SetOwner(&owner);
    EXPECT_EQ(InvokeEveryEvent(sink.sink), std::vector<HRESULT>(4, thrown.answer));
    // The owner is declared after the sink and so destroyed first; the pointer is cleared before
    // that.
    sink->SetOwner(nullptr);
  }
}

TEST(DeviceFindEventListenerTest, StartsUnconnectedWithoutOwner) {
  SinkHolder sink;
  EXPECT_EQ(sink->cookie, 0xFEFEFEFEu);
  EXPECT_EQ(sink->OnFinderNotice(), E_FAIL);
}

TEST(DeviceFindEventListenerTest, RoutesEachEventToItsOwnerOperation) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  EXPECT_EQ(InvokeEveryEvent(sink.sink), std::vector<HRESULT>(4, S_OK));
  Arguments nullUdn;
  // The owner gets an empty string for a null BSTR, not a null pointer, which RecordingOwner could
  // not append to its text.
  nullUdn.Text(nullptr).Number(0);
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, nullUdn), S_OK);
  EXPECT_EQ(owner.Reports(),
            (std::vector<std::wstring>{L"notice", L"appeared uuid:root", L"disappeared uuid:root",
                                       L"report 1 2", L"appeared "}));
}

TEST(DeviceFindEventListenerTest, AnswersWithTheOwnersResult) {
  SinkHolder sink;
  RecordingOwner owner;
  // A failing answer passes through unchanged: the sink does not replace it with a code of its
  // own.
  owner.result = static_cast<long>(E_ABORT);
  sink->SetOwner(&owner);
  Arguments disappeared;
  disappeared.Text(L"uuid:x");
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceDisappeared, disappeared), E_ABORT);
}

TEST(DeviceFindEventListenerTest, UnknownEventsAreAcknowledgedAndDropped) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  // None of these ids belongs to an event. The arguments would suit DeviceAppeared, so a call
  // misrouted there would show up as a report.
  for (DISPID id : {0, 5, -1, 1000}) {
    Arguments arguments;
    arguments.Text(L"uuid:x").Number(1);
    EXPECT_EQ(Invoke(sink.sink, id, arguments), S_OK) << id;
  }
  EXPECT_TRUE(owner.Reports().empty());
}

TEST(DeviceFindEventListenerTest, RefusesArgumentsThatDoNotMatchTheEvent) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  Arguments tooFew;
  // DeviceAppeared takes two arguments and DeviceDisappeared one, and the count must match
  // exactly.
  tooFew.Text(L"uuid:x");
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, tooFew), DISP_E_BADPARAMCOUNT);
  Arguments tooMany;
  tooMany.Text(L"uuid:x").Number(1);
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceDisappeared, tooMany), DISP_E_BADPARAMCOUNT);
  Arguments swapped;
  swapped.Number(1).Text(L"uuid:x");
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, swapped), DISP_E_TYPEMISMATCH);
  Arguments textReport;
  // Reversed, the array is 4, "3", 2, 1, which puts the text at index 1.
  textReport.Number(1).Number(2).Text(L"3").Number(4);
  UINT badArgument = 99;
  EXPECT_EQ(sink->Invoke(DISPID_CpFinderReport, IID_NULL, 0, DISPATCH_METHOD,
                         textReport.Parameters(), nullptr, nullptr, &badArgument),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(badArgument, 1u) << "the third argument is rgvarg[1]";
  // Without a DISPPARAMS the call counts as having the wrong number of arguments.
  EXPECT_EQ(sink->Invoke(DISPID_CpDeviceDisappeared, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr,
                         nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // The count of one fits the event, so the missing array must be noticed before it is read.
  DISPPARAMS countedOnly = {nullptr, nullptr, 1, 0};
  EXPECT_EQ(sink->Invoke(DISPID_CpDeviceDisappeared, IID_NULL, 0, DISPATCH_METHOD, &countedOnly,
                         nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_TRUE(owner.Reports().empty());
}

// A component may pass the UDN by reference, and the value DeviceAppeared drops as
// whatever 32-bit type it likes: none of these may lose the device.
TEST(DeviceFindEventListenerTest, TakesTheUdnByValueOrByReferenceAndAnyDroppedValue) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  BStr udn(L"uuid:ref");
  BSTR byReference = udn.Get();
  BSTR nullText = nullptr;
  const VARTYPE droppedTypes[] = {VT_I4, VT_UI4, VT_INT, VT_I2, VT_EMPTY, VT_BOOL, VT_BSTR};
  for (VARTYPE dropped : droppedTypes) {
    SCOPED_TRACE(dropped);
    Arguments byValue;
    byValue.Text(L"uuid:value").Typed(dropped, 0);
    EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, byValue), S_OK);
    Arguments referenced;
    referenced.TextByReference(&byReference).Typed(dropped, 0);
    EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, referenced), S_OK);
  }
  // The reference is valid and the BSTR behind it null, which counts as an empty UDN.
  Arguments referencedNull;
  referencedNull.TextByReference(&nullText).Number(1);
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, referencedNull), S_OK);
  Arguments departed;
  departed.TextByReference(&byReference);
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceDisappeared, departed), S_OK);

  std::vector<std::wstring> expected;
  // Two reports for each of the seven entries of droppedTypes; adding a type there means changing
  // this 7.
  for (int i = 0; i < 7; ++i) {
    expected.push_back(L"appeared uuid:value");
    expected.push_back(L"appeared uuid:ref");
  }
  expected.push_back(L"appeared ");
  expected.push_back(L"disappeared uuid:ref");
  EXPECT_EQ(owner.Reports(), expected);
}

TEST(DeviceFindEventListenerTest, AUdnOfAnotherTypeIsStillRefused) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  // VT_BYREF | VT_I4 shows that the reference flag alone is not enough: the type behind it must be
  // a BSTR as well.
  const VARTYPE types[] = {VT_I4, VT_EMPTY, VT_BYREF | VT_I4, VT_DISPATCH};
  for (VARTYPE type : types) {
    SCOPED_TRACE(type);
    Arguments appeared;
    appeared.Typed(type, 0).Number(0);
    EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, appeared), DISP_E_TYPEMISMATCH);
    Arguments disappeared;
    disappeared.Typed(type, 0);
    EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceDisappeared, disappeared), DISP_E_TYPEMISMATCH);
  }
  // Here the type is right but the pointer to the BSTR is itself null, so the answer is
  // E_INVALIDARG and not a type mismatch.
  Arguments notGiven;
  notGiven.TextByReference(nullptr).Number(0);
  EXPECT_EQ(Invoke(sink.sink, DISPID_CpDeviceAppeared, notGiven), E_INVALIDARG);
  EXPECT_TRUE(owner.Reports().empty());
}

TEST(DeviceFindEventListenerTest, WithoutOwnerEveryHandlerAnswersFail) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  sink->SetOwner(nullptr);
  EXPECT_EQ(InvokeEveryEvent(sink.sink), std::vector<HRESULT>(4, E_FAIL));
  EXPECT_EQ(sink->OnDeviceAppeared(nullptr, 0), E_FAIL);
  EXPECT_TRUE(owner.Reports().empty());
}

TEST(DeviceFindEventListenerTest, AnswersQueryInterfaceForItsThreeInterfacesOnly) {
  SinkHolder sink;
  for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &DIID__IMrsUPnPDeviceFinderEvents}) {
    void* object = nullptr;
    ASSERT_EQ(sink->QueryInterface(*iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<IDispatch*>(sink.sink));
    // The answer carried a reference: the sink's count is 2 until it is released.
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
  }
  for (const IID* iid : {&IID_IConnectionPoint, &IID_ICpFinder, &IID_IClassFactory, &IID_NULL}) {
    // Starts non-null, so the check proves that a refusal clears the pointer, as COM requires.
    void* object = &sink;
    EXPECT_EQ(sink->QueryInterface(*iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  }
  EXPECT_EQ(sink->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST(DeviceFindEventListenerTest, HasNoTypeInformation) {
  SinkHolder sink;
  // The 7 here and the non-null `info` below make it visible that the sink writes 0 and null.
  UINT count = 7;
  EXPECT_EQ(sink->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = reinterpret_cast<ITypeInfo*>(&count);
  EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), E_NOTIMPL);
  EXPECT_EQ(info, nullptr);
  wchar_t name[] = L"DeviceAppeared";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  // Even the name of a real event is not looked up; callers must use the DISPIDs.
  EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);
}

TEST(DeviceFindEventListenerTest, DestroysItselfWithTheLastReference) {
  DeviceFindEventListener* sink = new DeviceFindEventListener();
  EXPECT_EQ(sink->AddRef(), 1u);
  EXPECT_EQ(sink->AddRef(), 2u);
  EXPECT_EQ(sink->Release(), 1u);
  EXPECT_EQ(sink->Release(), 0u);  // the sanitizer build sees a leak or a double free
}

// An owner whose report blocks until the test lets it go.
class BlockingOwner : public RecordingOwner {
 public:
  // Announces itself, spins until released, then records. `finished` is set after the report is
  // stored, so seeing it true means that the recording is over.
  long OnDeviceAppeared(const wchar_t* udn) override {
    inside = true;
    while (!release) std::this_thread::yield();
    long result = RecordingOwner::OnDeviceAppeared(udn);
    finished = true;
    return result;
  }
  std::atomic<bool> inside{false};
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
};

TEST(DeviceFindEventListenerTest, ClearingTheOwnerWaitsForAReportInProgress) {
  SinkHolder sink;
  BlockingOwner owner;
  sink->SetOwner(&owner);
  // Enters the owner on its own thread and stays there until `release` is set.
  std::thread component([&sink] { sink->OnDeviceAppeared(nullptr, 0); });
  ASSERT_TRUE(WaitFor([&owner] { return owner.inside.load(); }));
  std::atomic<bool> clearing{false};
  std::atomic<bool> finishedWhenCleared{false};
  std::thread worker([&] {
    // Set before SetOwner, so it shows that the worker has started, not that it is waiting
    // already. The expected result is the same either way, since SetOwner may return only once the
    // report has ended.
    clearing = true;
    sink->SetOwner(nullptr);
    // Read right after SetOwner returns: had it come back during the report, this could be false,
    // and an owner destroyed at that point would still be in use.
    finishedWhenCleared = owner.finished.load();
  });
  ASSERT_TRUE(WaitFor([&clearing] { return clearing.load(); }));
  owner.release = true;
  worker.join();
  component.join();
  EXPECT_TRUE(finishedWhenCleared);
  EXPECT_EQ(sink->OnDeviceAppeared(nullptr, 0), E_FAIL);
}

TEST(DeviceFindEventListenerTest, EventsFromManyThreadsAllReachTheOwner) {
  SinkHolder sink;
  RecordingOwner owner;
  sink->SetOwner(&owner);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&sink] {
      for (int i = 0; i < 200; ++i) {
        Arguments appeared;
        appeared.Text(L"uuid:x").Number(i);
        Invoke(sink.sink, DISPID_CpDeviceAppeared, appeared);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // 4 threads of 200 events each make 800; the order among the threads is left open.
  EXPECT_EQ(owner.Reports().size(), 800u);
}

}  // namespace
