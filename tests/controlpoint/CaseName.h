// CaseName: names the cases of a table-driven test after their `what` text
// ("status 404" becomes "Status404"), so that test names are readable and stable.
#ifndef TEVDS_TESTS_CONTROLPOINT_CASENAME_H_
#define TEVDS_TESTS_CONTROLPOINT_CASENAME_H_

#include <ctype.h>
#include <gtest/gtest.h>

#include <string>

struct CaseName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    std::string name;
    bool upper = true;
    for (const char* c = info.param.what; *c != 0; ++c) {
      if (!isalnum(static_cast<unsigned char>(*c))) {
        upper = true;
        continue;
      }
      name += upper ? static_cast<char>(toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    }
    return name.empty() ? std::to_string(info.index) : name;
  }
};

#endif  // TEVDS_TESTS_CONTROLPOINT_CASENAME_H_
