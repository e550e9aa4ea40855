// HandlerTest: the common ground of the device-tracking handler tests. Each test
// drives one handler of an engine that was never started, on the test's own thread,
// which joins the multithreaded COM apartment as the worker does:
//   - a fresh database (TestDatabase) and an empty registry (RegistryFile);
//   - every statement recorded (recorder_);
//   - the engine's host is host_, its finder the fake finder_, and a failing write is
//     not retried (dbRetryCount 0);
//   - every fake object handed out is released by the end of the test.
#ifndef TEVDS_TESTS_TRACKING_HANDLERTEST_H_
#define TEVDS_TESTS_TRACKING_HANDLERTEST_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/DeviceSearcherImpl.h"
#include "tests/fakes/Fakes.h"
#include "tests/support/fixtures/RegistryFile.h"
#include "tests/support/fixtures/ServerRows.h"
#include "tests/support/fixtures/TestDatabase.h"
#include "tests/support/recorders/HostCallRecorder.h"
#include "tests/support/recorders/StatementRecorder.h"

class HandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    liveBefore_ = FakeObject::LiveCount();
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    finder_ = FakeFinder::Create();
    engine_.reset(new DeviceSearcherImpl());
    engine_->host = &host_;
    engine_->dbRetryCount = 0;
    engine_->dbRetryInterval = 1;
    engine_->finder = finder_.Get();
    finder_->AddRef();
  }

  void TearDown() override {
    engine_.reset();
    finder_.Reset();
    CoUninitialize();
    EXPECT_EQ(FakeObject::LiveCount(), liveBefore_);
  }

  // The statement texts recorded so far.
  std::vector<std::wstring> Statements() const { return recorder_.Statements(); }

  RegistryFile registry_;
  TestDatabase database_;
  StatementRecorder recorder_;
  HostCallRecorder host_;
  ComPtr<FakeFinder> finder_;
  std::unique_ptr<DeviceSearcherImpl> engine_;
  long liveBefore_ = 0;
};

#endif  // TEVDS_TESTS_TRACKING_HANDLERTEST_H_
