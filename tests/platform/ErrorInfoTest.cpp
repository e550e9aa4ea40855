/*
 * Exercises COM error objects and the per-thread slot that SetErrorInfo fills and GetErrorInfo
 * empties. Real error objects carry a source text by which a test recognises them after the trip
 * through the slot, and CountingErrorInfo shows when the slot takes and drops its reference. Tests
 * that use the slot on the main thread leave it empty, as a leftover would reach the next one.
 */
#include <thread>

#include "gtest/gtest.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/platform/CountingObject.h"

namespace {

// Uses EXPECT because ASSERT only works in functions returning void. The error object lives on
// through the returned interface after the creator pointer is released.
ComPtr<IErrorInfo> MakeError(const wchar_t* source) {
  ComPtr<ICreateErrorInfo> creator;
  EXPECT_EQ(CreateErrorInfo(creator.Out()), S_OK);
  EXPECT_EQ(creator->SetSource(const_cast<LPOLESTR>(source)), S_OK);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(creator.As(IID_IErrorInfo, &info), S_OK);
  return info;
}

BStr SourceOf(IErrorInfo* info) {
  BStr source;
  EXPECT_EQ(info->GetSource(source.Out()), S_OK);
  return source;
}

TEST(ErrorObjectTest, ReadsBackWhatWasSet) {
  const GUID guid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
  ComPtr<ICreateErrorInfo> creator;
  ASSERT_EQ(CreateErrorInfo(creator.Out()), S_OK);
  EXPECT_EQ(creator->SetGUID(guid), S_OK);
  EXPECT_EQ(creator->SetSource(const_cast<LPOLESTR>(L"404")), S_OK);
  EXPECT_EQ(creator->SetDescription(const_cast<LPOLESTR>(L"Not Found")), S_OK);
  EXPECT_EQ(creator->SetHelpContext(7), S_OK);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(creator.As(IID_IErrorInfo, &info), S_OK);

  GUID readGuid;
  EXPECT_EQ(info->GetGUID(&readGuid), S_OK);
  EXPECT_TRUE(readGuid == guid);
  EXPECT_EQ(SourceOf(info.Get()).ToString(), L"404");
  BStr description;
  EXPECT_EQ(info->GetDescription(description.Out()), S_OK);
  EXPECT_EQ(description.ToString(), L"Not Found");
  BStr helpFile;
  EXPECT_EQ(info->GetHelpFile(helpFile.Out()), S_OK);
  // Never set, so reading it succeeds and gives a null string.
  EXPECT_TRUE(helpFile.IsNull());
  DWORD context = 0;
  EXPECT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 7u);
  EXPECT_EQ(info->GetSource(nullptr), E_INVALIDARG);
}

TEST(ErrorObjectTest, BothInterfacesShareOneIdentity) {
  ComPtr<IErrorInfo> info = MakeError(L"x");
  ComPtr<IUnknown> fromInfo, fromCreator;
  ComPtr<ICreateErrorInfo> creator;
  ASSERT_EQ(info.As(IID_IUnknown, &fromInfo), S_OK);
  ASSERT_EQ(info.As(IID_ICreateErrorInfo, &creator), S_OK);
  ASSERT_EQ(creator.As(IID_IUnknown, &fromCreator), S_OK);
  // COM identity is decided on the IUnknown pointers; the two interface pointers of one object may
  // differ.
  EXPECT_EQ(fromInfo.Get(), fromCreator.Get());
  ComPtr<IUnknown> other;
  EXPECT_EQ(info.As(IID_IDispatch, &other), E_NOINTERFACE);
  EXPECT_FALSE(other);
}

TEST(ThreadErrorInfoTest, GetHandsObjectOverAndClears) {
  ComPtr<IErrorInfo> info = MakeError(L"first");
  ASSERT_EQ(SetErrorInfo(0, info.Get()), S_OK);
  info.Reset();  // the thread keeps a reference of its own

  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Out()), S_OK);
  ASSERT_TRUE(taken);
  EXPECT_EQ(SourceOf(taken.Get()).ToString(), L"first");

  // Non-null at first, to show that the empty slot writes null along with S_FALSE.
  IErrorInfo* again = reinterpret_cast<IErrorInfo*>(1);
  EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
  EXPECT_EQ(again, nullptr);
}

TEST(ThreadErrorInfoTest, SetReplacesAndNullClears) {
  // These live on the stack, so the slot must have let go of both before the test returns.
  CountingErrorInfo first, second;
  ASSERT_EQ(SetErrorInfo(0, &first), S_OK);
  EXPECT_EQ(first.References(), 1u);
  ASSERT_EQ(SetErrorInfo(0, &second), S_OK);
  EXPECT_EQ(first.References(), 0u);
  EXPECT_EQ(second.References(), 1u);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(second.References(), 0u);
  ComPtr<IErrorInfo> none;
  EXPECT_EQ(GetErrorInfo(0, none.Out()), S_FALSE);
}

TEST(ThreadErrorInfoTest, RejectsReservedAndNullArguments) {
  CountingErrorInfo info;
  // The first argument is reserved and must be 0; a refused call takes no reference.
  EXPECT_EQ(SetErrorInfo(1, &info), E_INVALIDARG);
  EXPECT_EQ(info.References(), 0u);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  // Fills the slot, so that the failure below cannot come from its being empty.
  ASSERT_EQ(SetErrorInfo(0, &info), S_OK);
  IErrorInfo* taken = nullptr;
  EXPECT_EQ(GetErrorInfo(1, &taken), E_INVALIDARG);
  EXPECT_EQ(taken, nullptr);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  EXPECT_EQ(info.References(), 0u);
}

TEST(ThreadErrorInfoTest, EachThreadHasItsOwn) {
  ComPtr<IErrorInfo> mine = MakeError(L"main thread");
  ASSERT_EQ(SetErrorInfo(0, mine.Get()), S_OK);

  // Starts as a failure code, so S_FALSE can only come from the other thread.
  HRESULT seenByOther = E_FAIL;
  std::thread other([&seenByOther] {
    ComPtr<IErrorInfo> none;
    seenByOther = GetErrorInfo(0, none.Out());
    ComPtr<IErrorInfo> its = MakeError(L"other thread");
    // Set after that thread has looked, to check that it does not replace the main thread's
    // object.
    SetErrorInfo(0, its.Get());
  });
  other.join();
  EXPECT_EQ(seenByOther, S_FALSE);

  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.Out()), S_OK);
  EXPECT_EQ(SourceOf(taken.Get()).ToString(), L"main thread");
}

TEST(ThreadErrorInfoTest, ReleasedWhenThreadEnds) {
  CountingErrorInfo info;
  // The thread leaves its slot filled; its end has to release the object, and join waits for that.
  std::thread other([&info] { SetErrorInfo(0, &info); });
  other.join();
  EXPECT_EQ(info.References(), 0u);
}

}  // namespace
