// FakeList<ListInterface, kListIid, Item>: a scriptable list of component objects,
// as ICpDeviceList (FakeDeviceList) and ICpServiceList (FakeServiceList).
//
// GetCount answers the number of items (or the count set by ReportCount). GetAt
// takes a VT_I4 index from 0 and answers the item there with a new reference; an
// index outside 0 to the number of items - 1 answers E_INVALIDARG, one of another
// type DISP_E_TYPEMISMATCH, as the component's lists do (tests/support/fakes/FinderContract.h). An
// item added as null is answered as S_OK with no object. FailAt makes GetAt of one index answer an
// HRESULT; Fail / FailNth / ReturnNull / Restore script every call of an operation
// (FakeCallScript). Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKELIST_H_
#define TEVDS_TESTS_FAKES_FAKELIST_H_

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "tests/fakes/FakeDispatch.h"
#include "tests/fakes/FakeScripting.h"
#include "upnp/UPnPCPLib.h"

// The operations of every FakeList, for scripting.
enum class FakeListOp { kGetAt, kGetCount };

template <typename ListInterface, const IID& kListIid, typename Item>
class FakeList : public FakeDispatch<ListInterface, kListIid>,
                 public FakeScripting<FakeList<ListInterface, kListIid, Item>, FakeListOp> {
 public:
  using Op = FakeListOp;

  static ComPtr<FakeList> Create() { return ComPtr<FakeList>(new FakeList()); }

  // Appends `item` (the list keeps a reference; null is allowed, see above).
  FakeList& Add(Item* item) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.emplace_back(item);
    return *this;
  }
  // GetAt(index) answers `result` (with no object) from now on.
  FakeList& FailAt(LONG index, HRESULT result) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAt_[index] = result;
    return *this;
  }
  // GetCount answers `count` instead of the number of items; GetAt still knows only
  // the items there are.
  FakeList& ReportCount(LONG count) {
    std::lock_guard<std::mutex> lock(mutex_);
    reportedCount_ = count;
    return *this;
  }
  // The VT_I4 indices GetAt was called with, in order.
  std::vector<LONG> IndicesAsked() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return indicesAsked_;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }

  HRESULT STDMETHODCALLTYPE GetAt(VARIANT index, Item** item) override {
    FakeCallOutcome outcome = this->script_.Enter(Op::kGetAt);
    if (item == nullptr) return E_POINTER;
    *item = nullptr;
    if (outcome.fail) return outcome.result;
    if (index.vt != VT_I4) return DISP_E_TYPEMISMATCH;
    ComPtr<Item> found;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      indicesAsked_.push_back(index.lVal);
      auto failure = failAt_.find(index.lVal);
      if (failure != failAt_.end()) return failure->second;
      if (index.lVal < 0 || static_cast<size_t>(index.lVal) >= items_.size()) return E_INVALIDARG;
      found = items_[index.lVal];
    }
    return outcome.Object<Item>(found.Get(), item);
  }

  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) override {
    FakeCallOutcome outcome = this->script_.Enter(Op::kGetCount);
    if (count == nullptr) return E_POINTER;
    *count = 0;
    if (outcome.fail) return outcome.result;
    std::lock_guard<std::mutex> lock(mutex_);
    *count = reportedCount_ ? *reportedCount_ : static_cast<LONG>(items_.size());
    return S_OK;
  }

 private:
  FakeList() = default;

  mutable std::mutex mutex_;
  std::vector<ComPtr<Item>> items_;
  std::map<LONG, HRESULT> failAt_;
  std::optional<LONG> reportedCount_;
  std::vector<LONG> indicesAsked_;
};

using FakeDeviceList = FakeList<ICpDeviceList, IID_ICpDeviceList, ICpDevice>;
using FakeServiceList = FakeList<ICpServiceList, IID_ICpServiceList, ICpService>;

#endif  // TEVDS_TESTS_FAKES_FAKELIST_H_
