/*
 * Exercises the COM runtime behind the platform header: joining and leaving apartments,
 * registering a class object, creating objects through it, and how long a registration lasts.
 * Apartment membership belongs to a thread, so most steps run on fresh threads, while the test's
 * own thread often holds the multithreaded apartment (MTA) open around them. The factory and its
 * product count references without deleting themselves, which shows whether the runtime still
 * holds one. A registration has to end, by revocation or with its apartment, before the factory it
 * points to leaves scope.
 */
#include <thread>

#include "gtest/gtest.h"
#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/platform/CountingObject.h"

namespace {

// The tests expect REGDB_E_CLASSNOTREG whenever no registration of their own is visible, so this
// id must not be installed on the machine.
const CLSID CLSID_TestThing = {
    0x0b8f2e61, 0x5d4c, 0x4e3a, {0x8a, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};

// A class factory that hands out one CountingObject of its own and counts its own
// references like it.
class TestFactory : public CountingUnknown<IClassFactory, IID_IClassFactory> {
 public:
  // QueryInterface adds the reference the caller has to release, and nulls the result for an
  // interface the product lacks.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return product.QueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  // Each creation hands out this same object, so its address tells which factory served a call.
  CountingObject product;
};

// Registers `factory` as the in-process class object of CLSID_TestThing.
HRESULT RegisterTestThing(TestFactory* factory, DWORD* cookie) {
  // The registration holds a reference on the factory until it ends. REGCLS_MULTIPLEUSE lets one
  // registration serve repeated creations.
  return CoRegisterClassObject(CLSID_TestThing, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                               cookie);
}

// Runs `body` on a fresh thread, so that it starts outside any apartment.
template <typename Body>
void OnNewThread(Body body) {
  std::thread thread(body);
  // Waiting here lets bodies capture the caller's locals by reference, and means that what the
  // runtime cleans up at thread end is done when this returns.
  thread.join();
}

// Runs `body` on a fresh thread that has joined an apartment of `model`.
template <typename Body>
void InApartment(Body body, DWORD model = COINIT_MULTITHREADED) {
  OnNewThread([&body, model] {
    // S_OK, not S_FALSE, shows that the thread had joined nothing before. A failed ASSERT leaves
    // only the function it stands in: here it skips the body and the CoUninitialize, while one
    // inside the body still lets CoUninitialize run.
    ASSERT_EQ(CoInitializeEx(nullptr, model), S_OK);
    body();
    CoUninitialize();
  });
}

// Each call makes a new apartment of its own, unlike the multithreaded model, whose threads all
// share one.
template <typename Body>
void InSingleThreadedApartment(Body body) {
  InApartment(body, COINIT_APARTMENTTHREADED);
}

// Keeps the calling thread in the multithreaded apartment while it lives, and so
// the MTA itself.
class MtaMember {
 public:
  MtaMember() : joined_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {
    EXPECT_TRUE(SUCCEEDED(joined_));
  }
  ~MtaMember() {
    // S_FALSE, for a thread that was already a member, also counts as success and needs its own
    // CoUninitialize; a failed join must not be undone.
    if (SUCCEEDED(joined_)) CoUninitialize();
  }
  // A copy would leave the apartment a second time for a single join.
  MtaMember(const MtaMember&) = delete;
  MtaMember& operator=(const MtaMember&) = delete;

 private:
  HRESULT joined_;
};

// CoIncrementMTAUsage and CoDecrementMTAUsage. Windows has them since version 8, and
// MinGW's 32-bit import library lacks them: there they are looked up at run time.
#if defined(_WIN32)
template <typename Function>
Function ComFunction(const char* name) {
  // GetModuleHandleW finds a loaded module but does not load one, so ole32.dll must already be in
  // the process. A missing export gives null, which the two callers below turn into E_NOTIMPL.
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ole32.dll"), name)));
}
HRESULT IncrementMtaUsage(CO_MTA_USAGE_COOKIE* cookie) {
  auto increment = ComFunction<HRESULT(WINAPI*)(CO_MTA_USAGE_COOKIE*)>("CoIncrementMTAUsage");
  return increment != nullptr ? increment(cookie) : E_NOTIMPL;
}
HRESULT DecrementMtaUsage(CO_MTA_USAGE_COOKIE cookie) {
  auto decrement = ComFunction<HRESULT(WINAPI*)(CO_MTA_USAGE_COOKIE)>("CoDecrementMTAUsage");
  return decrement != nullptr ? decrement(cookie) : E_NOTIMPL;
}
#else
HRESULT IncrementMtaUsage(CO_MTA_USAGE_COOKIE* cookie) { return CoIncrementMTAUsage(cookie); }
HRESULT DecrementMtaUsage(CO_MTA_USAGE_COOKIE cookie) { return CoDecrementMTAUsage(cookie); }
#endif

// What CoCreateInstance of CLSID_TestThing gives on the calling thread.
HRESULT CreateTestThing() {
  // Releases the object on return, so only the result code gets out and no reference stays on the
  // product.
  ComPtr<IUnknown> thing;
  return CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, thing.OutVoid());
}

// The flags of two successive CoInitializeEx calls on one thread, and what the second must return.
struct ModeCase {
  DWORD first;
  DWORD second;
  HRESULT expected;
};

void PrintTo(const ModeCase& value, std::ostream* out) {
  *out << "flags " << value.first << " then " << value.second;
}

class CoInitializeExTest : public testing::TestWithParam<ModeCase> {};

TEST_P(CoInitializeExTest, SecondCallDependsOnModel) {
  OnNewThread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, GetParam().first), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, GetParam().second), GetParam().expected);
    CoUninitialize();
    // S_FALSE added a level that must be undone as well; RPC_E_CHANGED_MODE added none, so a
    // second call would be one too many.
    if (GetParam().expected == S_FALSE) CoUninitialize();
  });
}

INSTANTIATE_TEST_SUITE_P(
    Models, CoInitializeExTest,
    testing::Values(ModeCase{COINIT_MULTITHREADED, COINIT_MULTITHREADED, S_FALSE},
                    ModeCase{COINIT_APARTMENTTHREADED, COINIT_APARTMENTTHREADED, S_FALSE},
                    ModeCase{COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},
                    ModeCase{COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}));

TEST(ApartmentTest, EachInitializationMustBeUndone) {
  OnNewThread([] {
    // Creating the unregistered class serves as a probe: CO_E_NOTINITIALIZED means outside any
    // apartment, REGDB_E_CLASSNOTREG means inside one.
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);

    // The reserved argument is ignored.
    EXPECT_EQ(CoInitializeEx(reinterpret_cast<void*>(1), COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    // Two joins less one leave: the thread is still a member, so the lookup gets as far as the
    // missing class.
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    CoUninitialize();  // one too many: ignored
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    // After the last CoUninitialize the thread may join either model afresh.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  });
}

TEST(ApartmentTest, IsPerThread) {
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  OnNewThread([] {
    // S_OK instead of RPC_E_CHANGED_MODE, although the waiting main thread has chosen the other
    // model.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
  CoUninitialize();
}

TEST(CoCreateInstanceTest, FailsWithoutApartmentAndLeavesNull) {
  OnNewThread([] {
    // Starts as a non-null dummy, so that the null afterwards proves the call wrote it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(object, nullptr);
  });
}

TEST(CoCreateInstanceTest, UnregisteredClassFailsWithNull) {
  InApartment([] {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_POINTER);
  });
}

TEST(CoCreateInstanceTest, RegisteredClassGivesAskedInterface) {
  // Registration needs an apartment, and the one joined here is shared with the thread that
  // InApartment starts below.
  MtaMember mta;
  TestFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(factory.References(), 1u);
  InApartment([&factory] {
    ComPtr<IUnknown> thing;
    ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                               thing.OutVoid()),
              S_OK);
    EXPECT_EQ(thing.Get(), &factory.product);

    // The class is found this time; it is the product that refuses the interface, and no reference
    // may stay behind.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IDispatch, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
  });
  // The thread has been joined and its ComPtr is gone, so the product's count is back to zero
  // while the registration still holds the factory.
  EXPECT_EQ(factory.product.References(), 0u);
  EXPECT_EQ(factory.References(), 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.References(), 0u);
  // A cookie is spent once revoked.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

// While a class is registered in an apartment, another registration of it there
// changes nothing: for several clients it is no error and gives no cookie.
TEST(CoRegisterClassObjectTest, ASecondRegistrationInTheApartmentChangesNothing) {
  MtaMember mta;
  TestFactory first, second;
  // The second cookie starts at 1 so that the zero expected below must have been written by the
  // call.
  DWORD firstCookie = 0, secondCookie = 1;
  ASSERT_EQ(RegisterTestThing(&first, &firstCookie), S_OK);
  EXPECT_EQ(RegisterTestThing(&second, &secondCookie), S_OK);
  EXPECT_EQ(secondCookie, 0u);
  // The quiet success holds for REGCLS_MULTIPLEUSE; a single-use registration of the same class is
  // an error.
  EXPECT_EQ(CoRegisterClassObject(CLSID_TestThing, &second, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE,
                                  &secondCookie),
            CO_E_OBJISREG);
  EXPECT_EQ(second.References(), 0u);
  auto create = [] {
    ComPtr<IUnknown> thing;
    InApartment([&thing] {
      EXPECT_EQ(
          CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_IUnknown, thing.OutVoid()),
          S_OK);
    });
    // The reference is dropped on return, so the pointer is only good for comparing addresses. The
    // product outlives it as a member of its factory.
    return thing.Get();
  };
  EXPECT_EQ(create(), &first.product);
  ASSERT_EQ(CoRevokeClassObject(firstCookie), S_OK);
  // With the first registration gone the same call now takes effect, and gives a real cookie.
  ASSERT_EQ(RegisterTestThing(&second, &secondCookie), S_OK);
  EXPECT_NE(secondCookie, 0u);
  EXPECT_EQ(create(), &second.product);
  ASSERT_EQ(CoRevokeClassObject(secondCookie), S_OK);
  EXPECT_EQ(first.References(), 0u);
  EXPECT_EQ(second.References(), 0u);
}

// Registrations belong to the apartment they were made in, as on Windows.

TEST(CoRegisterClassObjectTest, FailsOutsideAnyApartment) {
  TestFactory factory;
  OnNewThread([&factory] {
    DWORD cookie = 0;
    EXPECT_EQ(RegisterTestThing(&factory, &cookie), CO_E_NOTINITIALIZED);
  });
  EXPECT_EQ(factory.References(), 0u);
}

TEST(ImplicitMtaTest, AThreadOutsideAnyApartmentIsInTheMtaWhileItExists) {
  TestFactory factory;
  {
    MtaMember mta;
    DWORD cookie = 0;
    ASSERT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
    // This thread never calls CoInitializeEx; the membership of the main thread is enough for it.
    OnNewThread([] { EXPECT_EQ(CreateTestThing(), S_OK); });
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  }
  // The block above has ended the last membership, and the implicit one went with it.
  OnNewThread([] { EXPECT_EQ(CreateTestThing(), CO_E_NOTINITIALIZED); });
}

// A usage keeps the MTA without a thread in it, and with it what was registered
// there, until it is given back.
TEST(ImplicitMtaTest, AnMtaUsageKeepsTheMtaAndItsRegistrations) {
  TestFactory factory;
  CO_MTA_USAGE_COOKIE usage = nullptr;
  ASSERT_EQ(IncrementMtaUsage(&usage), S_OK);
  // The thread joins nothing, so the registration lands in the MTA kept by the usage. Its cookie
  // is lost with the thread, which leaves only the end of the MTA to revoke it.
  OnNewThread([&factory] {
    DWORD cookie = 0;
    EXPECT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
  });
  OnNewThread([] { EXPECT_EQ(CreateTestThing(), S_OK); });
  InSingleThreadedApartment([] { EXPECT_EQ(CreateTestThing(), REGDB_E_CLASSNOTREG); });
  EXPECT_EQ(factory.References(), 1u);
  EXPECT_EQ(DecrementMtaUsage(usage), S_OK);
  // The factory is released by the time the call that gives the usage back returns.
  EXPECT_EQ(factory.References(), 0u);
  OnNewThread([] { EXPECT_EQ(CreateTestThing(), CO_E_NOTINITIALIZED); });
}

TEST(RegistrationApartmentTest, AnStaRegistrationIsSeenAndRevokedOnlyInItsApartment) {
  TestFactory factory;
  InSingleThreadedApartment([&factory] {
    DWORD cookie = 0;
    ASSERT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
    // Runs on a second thread while the registering one waits inside its apartment, so the
    // registration is alive but foreign to the caller.
    InApartment([cookie] {
      EXPECT_EQ(CreateTestThing(), REGDB_E_CLASSNOTREG);
      EXPECT_EQ(CoRevokeClassObject(cookie), RPC_E_WRONG_THREAD);
    });
    InSingleThreadedApartment([] { EXPECT_EQ(CreateTestThing(), REGDB_E_CLASSNOTREG); });
    // Still served here: the refused revocation has changed nothing.
    EXPECT_EQ(CreateTestThing(), S_OK);
    // Left registered: the apartment's end revokes it.
  });
  EXPECT_EQ(factory.References(), 0u);
}

TEST(RegistrationApartmentTest, AnMtaRegistrationIsSeenByEveryMtaThreadButNotByAnSta) {
  MtaMember mta;
  TestFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
  InApartment([] { EXPECT_EQ(CreateTestThing(), S_OK); });
  InSingleThreadedApartment([cookie] {
    EXPECT_EQ(CreateTestThing(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoRevokeClassObject(cookie), RPC_E_WRONG_THREAD);
  });
  // Any thread of the MTA may revoke it.
  InApartment([cookie] { EXPECT_EQ(CoRevokeClassObject(cookie), S_OK); });
  EXPECT_EQ(factory.References(), 0u);
}

TEST(RegistrationApartmentTest, AnMtaRegistrationEndsWhenTheMtasLastThreadLeaves) {
  // Declared outside the block, so that its count can be read once the MTA has ended.
  TestFactory factory;
  {
    MtaMember mta;
    // The registering thread leaves; the registration lives on with the MTA.
    InApartment([&factory] {
      DWORD cookie = 0;
      ASSERT_EQ(RegisterTestThing(&factory, &cookie), S_OK);
    });
    EXPECT_EQ(CreateTestThing(), S_OK);
    EXPECT_EQ(factory.References(), 1u);
  }
  EXPECT_EQ(factory.References(), 0u);
  // Joining starts a new, empty MTA, hence a missing class and not a missing apartment.
  InApartment([] { EXPECT_EQ(CreateTestThing(), REGDB_E_CLASSNOTREG); });
}

TEST(CoRegisterClassObjectTest, RejectsNullArguments) {
  MtaMember mta;
  TestFactory factory;
  DWORD cookie = 0;
  EXPECT_EQ(
      CoRegisterClassObject(CLSID_TestThing, nullptr, CLSCTX_ALL, REGCLS_MULTIPLEUSE, &cookie),
      E_INVALIDARG);
  EXPECT_EQ(
      CoRegisterClassObject(CLSID_TestThing, &factory, CLSCTX_ALL, REGCLS_MULTIPLEUSE, nullptr),
      E_INVALIDARG);
  // Neither refused call may keep the factory.
  EXPECT_EQ(factory.References(), 0u);
}

TEST(GuidTest, WellKnownInterfaceIdsHaveTheirWindowsValues) {
  EXPECT_EQ(IID_IUnknown.Data1, 0x00000000u);
  EXPECT_EQ(IID_IUnknown.Data4[0], 0xC0);
  EXPECT_EQ(IID_IUnknown.Data4[7], 0x46);
  EXPECT_EQ(IID_IDispatch.Data1, 0x00020400u);
  EXPECT_EQ(IID_IClassFactory.Data1, 0x00000001u);
  EXPECT_EQ(IID_IConnectionPointContainer.Data1, 0xB196B284u);
  EXPECT_EQ(IID_IConnectionPoint.Data1, 0xB196B286u);
  EXPECT_EQ(IID_IErrorInfo.Data1, 0x1CF2B120u);
  EXPECT_EQ(IID_ICreateErrorInfo.Data1, 0x22F03340u);
  EXPECT_TRUE(IID_NULL == GUID{});
  // These two ids differ only in the last digit of Data1, so equality has to look at all of it.
  EXPECT_FALSE(IID_IConnectionPoint == IID_IConnectionPointContainer);
}

}  // namespace
