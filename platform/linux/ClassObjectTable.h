// ClassObjectTable: the process-wide table of registered class objects behind
// CoRegisterClassObject, CoRevokeClassObject and CoCreateInstance.
//
// A registration belongs to the apartment it was made in (Apartments): only threads
// of that apartment find it, only they may revoke it, and it ends with the
// apartment.
//
// Thread safe. The table holds one reference to each registered object. No lock is
// held while the table releases an object, so that a class object's destructor may
// call back into COM.
#ifndef TEVDS_PLATFORM_LINUX_CLASSOBJECTTABLE_H_
#define TEVDS_PLATFORM_LINUX_CLASSOBJECTTABLE_H_

#include <mutex>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/Platform.h"

// Internal to the platform library: hidden from its symbol table.
#pragma GCC visibility push(hidden)
namespace tevds_platform {

class ClassObjectTable {
 public:
  enum class RevokeResult { Revoked, UnknownCookie, OtherApartment };

  // The one table of the process. It is never destroyed, so that no registration
  // left at exit is released into a component that may already be gone.
  static ClassObjectTable& Instance();

  ClassObjectTable(const ClassObjectTable&) = delete;
  ClassObjectTable& operator=(const ClassObjectTable&) = delete;

  // Adds a registration of `object` for `clsid` in the CLSCTX `context`, belonging
  // to `apartment`, and returns its cookie (never 0); 0, adding nothing, when
  // `apartment` has a registration for `clsid` in a shared context already.
  DWORD Register(REFCLSID clsid, IUnknown* object, DWORD context, DWORD apartment);
  // Removes the registration with `cookie` when it belongs to `apartment`.
  RevokeResult Revoke(DWORD cookie, DWORD apartment);
  // Removes every registration of `apartment`, which has ended.
  void RevokeApartment(DWORD apartment);
  // The registration for `clsid` in `apartment` whose context shares a bit with
  // `context`; empty when there is none.
  ComPtr<IUnknown> Find(REFCLSID clsid, DWORD context, DWORD apartment);

 private:
  struct Registration {
    DWORD cookie;
    CLSID clsid;
    DWORD context;
    DWORD apartment;
    ComPtr<IUnknown> object;
  };

  ClassObjectTable() : nextCookie_(1) {}
  // Needs mutex_.
  const Registration* Registered(REFCLSID clsid, DWORD context, DWORD apartment) const;

  std::mutex mutex_;
  DWORD nextCookie_;
  std::vector<Registration> registrations_;
};

}  // namespace tevds_platform
#pragma GCC visibility pop

#endif  // TEVDS_PLATFORM_LINUX_CLASSOBJECTTABLE_H_
