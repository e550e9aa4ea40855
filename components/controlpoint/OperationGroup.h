// OperationGroup: the asynchronous operations of one finder that are waiting for the
// component thread's loop (action calls, description fetches), so that releasing
// the finder can abort them without touching those of other finders.
//
// The finder creates the group and hands it on to the devices and services it
// creates; an operation registers itself while it is pending and holds the group
// meanwhile. Component thread only.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_OPERATIONGROUP_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_OPERATIONGROUP_H_

#include <vector>

class OperationGroup {
 public:
  class Operation {
   public:
    // Ends the operation as soon as possible; it still completes through its own
    // callback (or at once, when nothing is in flight yet).
    virtual void Abort() = 0;

   protected:
    ~Operation() = default;
  };

  OperationGroup() = default;
  OperationGroup(const OperationGroup&) = delete;
  OperationGroup& operator=(const OperationGroup&) = delete;

  void Track(Operation* operation);
  void Untrack(Operation* operation);
  // Aborts every operation pending now.
  void AbortAll();

 private:
  std::vector<Operation*> pending_;
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_OPERATIONGROUP_H_
