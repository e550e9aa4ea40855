/*
 * Feeds VARIANTs of several types to ListIndex::Read for a list of three elements, and checks the
 * HRESULT and, where success is expected, the position written.
 */
#include <gtest/gtest.h>

#include "components/controlpoint/ListIndex.h"
#include "tests/controlpoint/CaseName.h"

namespace {

struct IndexCase {
  const char* what;
  VARTYPE type;
  LONG value;
  HRESULT expected;
  size_t position;
};

class ListIndexRead : public testing::TestWithParam<IndexCase> {};

TEST_P(ListIndexRead, AcceptsIntegerIndicesWithinTheList) {
  const IndexCase& c = GetParam();
  VARIANT index;
  VariantInit(&index);
  index.vt = c.type;
  // A VT_I2 keeps its value in iVal. The other types are filled through the 32-bit lVal, where -1
  // tagged VT_UI4 reads as 4294967295 and has to be refused as past the end.
  if (c.type == VT_I2) {
    index.iVal = static_cast<SHORT>(c.value);
  } else {
    index.lVal = c.value;
  }
  // 99 is no position in a list of three, so a read that succeeds without writing a position fails
  // below.
  size_t position = 99;
  EXPECT_EQ(c.expected, ListIndex::Read(index, 3, &position)) << c.what;
  if (SUCCEEDED(c.expected)) {
    EXPECT_EQ(c.position, position) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Indices, ListIndexRead,
    testing::Values(IndexCase{"first", VT_I4, 0, S_OK, 0}, IndexCase{"last", VT_I4, 2, S_OK, 2},
                    IndexCase{"past the end", VT_I4, 3, E_INVALIDARG, 0},
                    IndexCase{"negative", VT_I4, -1, E_INVALIDARG, 0},
                    IndexCase{"short", VT_I2, 1, S_OK, 1},
                    IndexCase{"unsigned", VT_UI4, 2, S_OK, 2},
                    IndexCase{"unsigned past the end", VT_UI4, -1, E_INVALIDARG, 0},
                    IndexCase{"empty", VT_EMPTY, 0, DISP_E_TYPEMISMATCH, 0},
                    IndexCase{"text", VT_BSTR, 0, DISP_E_TYPEMISMATCH, 0}),
    CaseName());

}  // namespace
