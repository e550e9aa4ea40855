// The product in the component's User-Agent: where UserAgent puts it among the
// tokens that GSSDP and GUPnP give, whatever the host's GLib program name.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "components/controlpoint/UserAgent.h"
#include "tests/controlpoint/CaseName.h"

namespace {

struct AgentCase {
  const char* what;
  const char* serverId;      // the client's, as GUPnP made it
  const char* sessionAgent;  // the HTTP session's, as GUPnP made it
  // What is sent, with P standing for the product.
  const char* search;
  const char* http;
};

const AgentCase kAgentCases[] = {
    {"GUPnP's own in a host without a program name", "Linux/6.1.0-18-amd64 UPnP/1.0 GUPnP/1.6.3",
     " GUPnP/1.6.3 DLNADOC/1.50", "Linux/6.1.0-18-amd64 UPnP/1.0 P GUPnP/1.6.3",
     "Linux/6.1.0-18-amd64 UPnP/1.0 P GUPnP/1.6.3 DLNADOC/1.50"},
    {"a host's program name gives way to the product", "Linux/6.1 UPnP/1.0 GUPnP/1.6.3",
     "myplayer GUPnP/1.6.3 DLNADOC/1.50", "Linux/6.1 UPnP/1.0 P GUPnP/1.6.3",
     "Linux/6.1 UPnP/1.0 P GUPnP/1.6.3 DLNADOC/1.50"},
    {"a client of UDA 1.1", "Linux/6.1 UPnP/1.1 GUPnP/1.6.3", " GUPnP/1.6.3 DLNADOC/1.50",
     "Linux/6.1 UPnP/1.1 P GUPnP/1.6.3", "Linux/6.1 UPnP/1.1 P GUPnP/1.6.3 DLNADOC/1.50"},
    {"tokens without GUPnP's", "Linux/6.1 UPnP/1.0", "libsoup/3.2 ", "Linux/6.1 UPnP/1.0 P",
     "Linux/6.1 UPnP/1.0 P libsoup/3.2"},
    {"nothing given", "", "", "P", "P"},
    {"the product named already", "Linux/6.1 UPnP/1.0 P GUPnP/1.6.3", " GUPnP/1.6.3 DLNADOC/1.50",
     "Linux/6.1 UPnP/1.0 P GUPnP/1.6.3", "Linux/6.1 UPnP/1.0 P GUPnP/1.6.3 DLNADOC/1.50"},
};

void PrintTo(const AgentCase& c, std::ostream* out) { *out << c.what; }

// `text` with each P the product.
std::string WithProduct(const std::string& text) {
  return std::regex_replace(text, std::regex("\\bP\\b"), UserAgent::Product());
}

class UserAgentTest : public testing::TestWithParam<AgentCase> {};

TEST_P(UserAgentTest, NamesTheProductBesideGupnpsTokens) {
  const AgentCase& c = GetParam();
  const std::string serverId = WithProduct(c.serverId);
  EXPECT_EQ(UserAgent::ForSearch(serverId), WithProduct(c.search));
  EXPECT_EQ(UserAgent::ForHttp(serverId, c.sessionAgent), WithProduct(c.http));
}

INSTANTIATE_TEST_SUITE_P(Agents, UserAgentTest, testing::ValuesIn(kAgentCases), CaseName());

TEST(UserAgentProductTest, IsTheProjectsNameAndVersion) {
  EXPECT_TRUE(std::regex_match(UserAgent::Product(), std::regex("tevds/[0-9]+\\.[0-9]+\\.[0-9]+")))
      << UserAgent::Product();
}

}  // namespace
