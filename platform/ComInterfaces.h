// AnswerQueryInterface: the QueryInterface of an object of our own, by the COM rules:
// the interfaces it answers for hand out the same pointer with a new reference.
#ifndef TEVDS_PLATFORM_COMINTERFACES_H_
#define TEVDS_PLATFORM_COMINTERFACES_H_

#include <initializer_list>

#include "platform/Platform.h"

// Answers `iid` for `self`, which implements each of `answered` (IUnknown among them):
// S_OK with *object = self and a reference more; E_NOINTERFACE with *object null for
// any other IID; E_POINTER for a null `object`.
template <typename Interface>
HRESULT AnswerQueryInterface(Interface* self, REFIID iid,
                             std::initializer_list<const IID*> answered, void** object) {
  if (object == nullptr) return E_POINTER;
  for (const IID* candidate : answered) {
    if (IsEqualIID(iid, *candidate)) {
      *object = self;
      self->AddRef();
      return S_OK;
    }
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

#endif  // TEVDS_PLATFORM_COMINTERFACES_H_
