/*
 * Turns an index VARIANT into a checked list position.
 */
#include "components/controlpoint/ListIndex.h"

#include <stdint.h>

HRESULT ListIndex::Read(const VARIANT& index, size_t count, size_t* position) {
  int64_t value;
  switch (index.vt) {
    case VT_I4:
      value = index.lVal;
      break;
    case VT_I2:
      value = index.iVal;
      break;
    case VT_UI4:
      value = index.ulVal;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  // With a count of 3, 2 passes and 3 is refused; an empty list refuses every index.
  if (value < 0 || static_cast<uint64_t>(value) >= count) return E_INVALIDARG;
  *position = static_cast<size_t>(value);
  return S_OK;
}
