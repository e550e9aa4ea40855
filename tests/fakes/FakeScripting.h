// FakeScripting<Fake, Op>: the scripting operations of a fake with several
// operations, over the FakeCallScript<Op> that its operations Enter.
//
// A fake derives from FakeScripting<itself, its Op enum> and gets Fail, FailNth,
// ReturnNull and Restore, which forward to the script (see FakeCallScript) and return
// the fake for chaining, and CallCount. The Op enum is declared before the fake, so
// that the base can name it; the fake calls it Op as well. Thread safe.
#ifndef TEVDS_TESTS_FAKES_FAKESCRIPTING_H_
#define TEVDS_TESTS_FAKES_FAKESCRIPTING_H_

#include "platform/Platform.h"
#include "tests/fakes/FakeCallScript.h"

template <typename Fake, typename Op>
class FakeScripting {
 public:
  Fake& Fail(Op op, HRESULT result) {
    script_.Fail(op, result);
    return Self();
  }
  Fake& FailNth(Op op, int nth, HRESULT result) {
    script_.FailNth(op, nth, result);
    return Self();
  }
  Fake& ReturnNull(Op op) {
    script_.ReturnNull(op);
    return Self();
  }
  Fake& Restore(Op op) {
    script_.Restore(op);
    return Self();
  }
  int CallCount(Op op) const { return script_.Count(op); }

 protected:
  FakeScripting() = default;
  ~FakeScripting() = default;
  FakeScripting(const FakeScripting&) = delete;
  FakeScripting& operator=(const FakeScripting&) = delete;

  FakeCallScript<Op> script_;

 private:
  Fake& Self() { return static_cast<Fake&>(*this); }
};

#endif  // TEVDS_TESTS_FAKES_FAKESCRIPTING_H_
