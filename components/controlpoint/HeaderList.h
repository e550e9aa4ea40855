// HeaderList: the headers of one header set, shared between the set's COM object
// (which changes them on any thread) and the component thread (which sends them).
//
// Each header is a name and a value in UTF-8. A header that is set again replaces
// the earlier one of the same name (compared case-insensitively) in its place.
// Every operation is thread safe.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_HEADERLIST_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_HEADERLIST_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/Mutex.h"

class HeaderList {
 public:
  using Header = std::pair<std::string, std::string>;

  // A name is acceptable when it is a non-empty HTTP token (letters, digits and
  // !#$%&'*+-.^_`|~). A value is acceptable when it holds no CR, LF or NUL: either
  // would let a value end its header line and inject headers of its own.
  static bool IsValidName(const std::string& name);
  static bool IsValidValue(const std::string& value);

  // Adds or replaces a header. The caller has checked name and value.
  void Set(const std::string& name, const std::string& value) EXCLUDES(lock_);
  // A copy of the headers, in the order they were first set.
  std::vector<Header> Snapshot() const EXCLUDES(lock_);

 private:
  mutable Mutex lock_;
  std::vector<Header> headers_ GUARDED_BY(lock_);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_HEADERLIST_H_
