// FakesCheckTest: the fixture of the fakes' self-tests. The test thread is in COM's
// multithreaded apartment, and every test must leave FakeObject::LiveCount() where
// it found it.
#ifndef TEVDS_TESTS_FAKES_CHECK_FAKESCHECKTEST_H_
#define TEVDS_TESTS_FAKES_CHECK_FAKESCHECKTEST_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeObject.h"

class FakesCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    liveAtStart_ = FakeObject::LiveCount();
  }
  void TearDown() override {
    // A test may leave an error object of a fake on this thread.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(FakeObject::LiveCount(), liveAtStart_) << "a fake object was not released";
    CoUninitialize();
  }

  // The text of a BSTR out-value, "<null>" for a null BSTR.
  static std::wstring TextOf(const BStr& text) {
    return text.IsNull() ? std::wstring(L"<null>") : text.ToString();
  }

 private:
  long liveAtStart_ = 0;
};

#endif  // TEVDS_TESTS_FAKES_CHECK_FAKESCHECKTEST_H_
