// Descriptions with the two mistakes real devices commonly make (tests/fixtures/
// descriptions: content after the root element, bare ampersands) are read as the
// device meant them; descriptions broken in any other way are still refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "components/controlpoint/ControlPoint.h"
#include "tests/controlpoint/CaseName.h"
#include "tests/controlpoint/CpCalls.h"
#include "tests/controlpoint/FinderHarness.h"
#include "tests/controlpoint/ScriptedHttpServer.h"

namespace {

// Reads in binary so that the server sends the file's bytes unchanged. A file that cannot be
// opened gives an empty string, not an error, so callers have to check for that.
std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(TEVDS_SOURCE_DIR) + "/tests/fixtures/descriptions/" + name,
                     std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class DescriptionMistakesTest : public testing::Test {
 protected:
  void SetUp() override {
    harness_ = std::make_unique<FinderHarness>();
    server_ = std::make_unique<ScriptedHttpServer>();
  }

  // The reply has to be set before the fetch that asks for it. The path is the same for every
  // body, so a second call in one test replaces the first one's reply.
  HRESULT Fetch(const std::string& body, ComPtr<ICpDevice>* device) {
    server_->Set("/description.xml", ScriptedHttpServer::Ok("text/xml", body));
    return CpCalls::Fetch(harness_->Finder(), server_->Url("/description.xml"), device);
  }

  std::unique_ptr<FinderHarness> harness_;
  std::unique_ptr<ScriptedHttpServer> server_;
};

struct FixtureCase {
  const char* what;
  const char* file;
  const wchar_t* udn;
  const wchar_t* friendlyName;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FixtureCase; without it a failure would show the struct as raw bytes.
void PrintTo(const FixtureCase& fixture, std::ostream* out) { *out << fixture.what; }

class DescriptionFixtureTest : public DescriptionMistakesTest,
                               public testing::WithParamInterface<FixtureCase> {};

TEST_P(DescriptionFixtureTest, IsReadAsTheDeviceMeantIt) {
  const FixtureCase& fixture = GetParam();
  const std::string body = Fixture(fixture.file);
  // Stops at a missing fixture here, where the message names the file, before an empty body could
  // pass for a description that was refused.
  ASSERT_FALSE(body.empty()) << fixture.file;
  ComPtr<ICpDevice> device;
  ASSERT_EQ(S_OK, Fetch(body, &device));
  // Text returns a std::wstring, so this compares characters, not pointers. A getter that fails
  // gives "<failed 0x...>", which shows up as a mismatch.
  EXPECT_EQ(fixture.udn, CpCalls::Text([&](BSTR* t) { return device->GetUdn(t); }));
  EXPECT_EQ(fixture.friendlyName,
            CpCalls::Text([&](BSTR* t) { return device->GetFriendlyName(t); }));
  // Not part of FixtureCase because both fixtures carry the same product name.
  EXPECT_EQ(L"ReadyHome Media Server",
            CpCalls::Text([&](BSTR* t) { return device->GetProductName(t); }));
  ASSERT_EQ(1, CpCalls::ServiceCount(device.Get()));
  EXPECT_EQ(0, CpCalls::EmbeddedCount(device.Get()));
}

// The expected name "R&N:DGND3700" keeps its ampersand: the bare character has to come through as
// text, neither dropped nor cutting the name short.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, DescriptionFixtureTest,
    testing::Values(FixtureCase{"bare ampersands", "bare-ampersands.xml",
                                L"uuid:a3d10000-0000-4000-8000-000000003700", L"R&N:DGND3700"},
                    FixtureCase{"content after the root", "content-after-root.xml",
                                L"uuid:a3d10000-0000-4000-8000-000000000404",
                                L"Living Room Storage"}),
    CaseName());

// The body is a std::string, not a literal pointer as in FixtureCase, because each one is joined
// with kUdn at run time.
struct BrokenCase {
  const char* what;
  std::string body;
};

void PrintTo(const BrokenCase& broken, std::ostream* out) { *out << broken.what; }

class BrokenDescriptionTest : public DescriptionMistakesTest,
                              public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenDescriptionTest, IsStillRefused) {
  ComPtr<ICpDevice> device;
  EXPECT_EQ(CP_E_BAD_RESPONSE, Fetch(GetParam().body, &device));
  // A refusal must also leave the caller without a device, not with a half-read one.
  EXPECT_FALSE(device);
}

// Part of every broken body, so that a missing UDN cannot be the reason for a refusal.
const std::string kUdn = "<UDN>uuid:a3d10000-0000-4000-8000-000000000001</UDN>";

// Several cases sit close to the two tolerated mistakes. "&nbsp;" has the form of a reference, but
// XML does not predefine that entity; the junk stands before the root, not after it; and the last
// body has an ampersand that would be accepted alone, beside an end tag that must still get it
// refused.
INSTANTIATE_TEST_SUITE_P(
    Others, BrokenDescriptionTest,
    testing::Values(
        BrokenCase{"root not closed", "<root><device>" + kUdn + "</device>"},
        BrokenCase{"mismatched end tag", "<root><device>" + kUdn + "</devise></root>"},
        BrokenCase{"root closed early", "<root></device><device>" + kUdn + "</device></root>"},
        BrokenCase{"undefined entity", "<root><device><friendlyName>A&nbsp;B</friendlyName>" +
                                           kUdn + "</device></root>"},
        BrokenCase{"less-than sign in a text",
                   "<root><device><friendlyName>a < b</friendlyName>" + kUdn + "</device></root>"},
        BrokenCase{"attribute without quotes", "<root a=b><device>" + kUdn + "</device></root>"},
        BrokenCase{"junk before the root",
                   "HTTP/1.1 200 OK\r\n<root><device>" + kUdn + "</device></root>"},
        BrokenCase{"a bare ampersand and a mismatched tag",
                   "<root><device><friendlyName>R&N</friendlyName>" + kUdn + "</devise></root>"}),
    CaseName());

}  // namespace
