// ListIndex: reads the index VARIANT of the lists' GetAt.
#ifndef TEVDS_COMPONENTS_CONTROLPOINT_LISTINDEX_H_
#define TEVDS_COMPONENTS_CONTROLPOINT_LISTINDEX_H_

#include <stddef.h>

#include "platform/Platform.h"

class ListIndex {
 public:
  // The position `index` names in a list of `count` items: S_OK for a VT_I4, VT_I2 or
  // VT_UI4 from 0 to count - 1; DISP_E_TYPEMISMATCH for another type; E_INVALIDARG
  // out of range.
  static HRESULT Read(const VARIANT& index, size_t count, size_t* position);
};

#endif  // TEVDS_COMPONENTS_CONTROLPOINT_LISTINDEX_H_
