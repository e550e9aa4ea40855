/*
 * Checks how the list of network interfaces is read from the registry: a text value is split at
 * commas into names, and whatever gives no name yields an empty list.
 */
#include <gtest/gtest.h>

#include "components/controlpoint/InterfaceSetting.h"
#include "tests/support/fixtures/RegistryFile.h"

namespace {

const wchar_t kKey[] = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\ControlPoint";

using Names = std::vector<std::string>;

TEST(InterfaceSettingTest, ParsesCommaSeparatedNames) {
  EXPECT_EQ(Names(), InterfaceSetting::Parse(L""));
  // Pieces that are blank after trimming are dropped and do not become empty names.
  EXPECT_EQ(Names(), InterfaceSetting::Parse(L" , ,"));
  EXPECT_EQ(Names({"eth0"}), InterfaceSetting::Parse(L"eth0"));
  EXPECT_EQ(Names({"eth0", "wlan0"}), InterfaceSetting::Parse(L" eth0 ,\twlan0,"));
}

TEST(InterfaceSettingTest, ReadsTheComponentsOwnKey) {
  RegistryFile registry(kKey);
  // The key has no Interfaces value yet, which reads like an empty one.
  EXPECT_EQ(Names(), InterfaceSetting::Read());

  registry.SetString(L"Interfaces", L"tv0, lo");
  EXPECT_EQ(Names({"tv0", "lo"}), InterfaceSetting::Read());

  // Only a text counts; a number is no interface name.
  registry.SetDword(L"Interfaces", 7);
  EXPECT_EQ(Names(), InterfaceSetting::Read());
}

TEST(InterfaceSettingTest, IgnoresTheValueUnderAnotherKey) {
  // Same value name under a sibling key, so a lookup by value name alone would fail here.
  RegistryFile registry(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\tevds\\Other");
  registry.SetString(L"Interfaces", L"tv0");
  EXPECT_EQ(Names(), InterfaceSetting::Read());
}

}  // namespace
