// What a device's answer to an action call says, read from its status and body alone:
// the out-arguments of a SOAP envelope, the UPnP error of a fault, or why it is
// neither, for the shapes real devices send and those a hostile one would.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "components/controlpoint/SoapAnswer.h"
#include "tests/controlpoint/CaseName.h"
#include "upnp/UPnPCPLib.h"

namespace {

using Arguments = SoapAnswer::Arguments;

// This is the start tag alone, so a case that builds on it directly has to close s:Envelope
// itself. It binds the prefix s that the Body, Header and Fault elements in the cases use.
const char kEnvelope[] = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">";

// An envelope whose Body holds `inBody`.
std::string Envelope(const std::string& inBody, const std::string& header = "") {
  // The first piece is made a std::string because two character arrays cannot be joined with +. A
  // header, when given, goes before the Body, the one place where the cases accept it.
  return std::string("<?xml version=\"1.0\"?>") + kEnvelope + header + "<s:Body>" + inBody +
         "</s:Body></s:Envelope>";
}

// The response element carries the action's name here, but other cases put a plain r element in
// its place and still succeed, so its name is not part of what is checked.
std::string Response(const std::string& arguments) {
  return Envelope(
      "<u:GetProtocolInfoResponse "
      "xmlns:u=\"urn:schemas-upnp-org:service:ConnectionManager:1\">" +
      arguments + "</u:GetProtocolInfoResponse>");
}

// The UPnP error sits inside the fault's detail element. A fault without that element, or without
// an errorCode in it, is reported by its HTTP status instead.
std::string Fault(const std::string& inUpnpError) {
  return Envelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">" +
      inUpnpError + "</UPnPError></detail></s:Fault>");
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// 65 arguments a0 ... a64.
std::string ManyArguments() {
  std::string arguments;
  // The bound is inclusive to get one name more than the limit of 64. The names all differ, as
  // repeated ones would count once and never reach the limit.
  for (int i = 0; i <= 64; ++i)
    arguments += "<a" + std::to_string(i) + ">x</a" + std::to_string(i) + ">";
  return arguments;
}

// One answer of a device and what reading it must give. The status and the body are the whole
// input, so no case depends on a header or a connection.
struct AnswerCase {
  const char* what;
  unsigned status;
  std::string body;
  HRESULT code;
  // A number as text: the UPnP error code for CP_E_UPNP_FAULT, the HTTP status for
  // CP_E_HTTP_STATUS. It is empty on success and for CP_E_BAD_RESPONSE.
  std::wstring source;  // of the error
  Arguments arguments;  // on success; only these are checked, when given
};

class SoapAnswerTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(SoapAnswerTest, ReadsWhatTheAnswerSays) {
  const AnswerCase& c = GetParam();
  SoapAnswer::Outcome outcome = SoapAnswer::Read(c.status, c.body);
  EXPECT_EQ(c.code, outcome.error.code);
  EXPECT_EQ(c.source, outcome.error.source);
  // Only the listed names are looked up, so an additional argument in the outcome would not fail
  // the case. The loop does nothing for the cases that expect an error.
  for (const auto& [name, text] : c.arguments) {
    auto found = outcome.arguments.find(name);
    // An ASSERT, because the next line dereferences the iterator, which is not allowed for end().
    ASSERT_NE(found, outcome.arguments.end()) << name;
    EXPECT_EQ(text, found->second) << name;
  }
  // A failed answer gives out no arguments at all, even where the body holds a complete response,
  // as in the case with status 404.
  if (FAILED(c.code)) {
    EXPECT_TRUE(outcome.arguments.empty());
  }
}

// The joined text is built from " a", the CDATA ",<b>", the nested ",c", then "&", "<", "A"
// (hexadecimal 41) and a final space. A bare ampersand is tolerated as a character, but ten
// thousand of them make the answer a bad response. Both bodies with a document type are refused,
// whether the entity is internal or external. A body is searched for a fault at status 500; 404
// and 302 report the status whatever the body holds. Codes are read as atoi does: " 402x" gives
// 402 and "abc" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Answers, SoapAnswerTest,
    testing::Values(
        AnswerCase{"the arguments",
                   200,
                   Response("<Source>a,b</Source><Sink>c</Sink>"),
                   S_OK,
                   L"",
                   {{"Source", "a,b"}, {"Sink", "c"}}},
        AnswerCase{
            "other prefixes",
            200,
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<SOAP-ENV:Body><m:GetProtocolInfoResponse xmlns:m=\"urn:x\"><m:Source>a"
            "</m:Source></m:GetProtocolInfoResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>",
            S_OK,
            L"",
            {{"Source", "a"}}},
        AnswerCase{"a header first",
                   200,
                   std::string(kEnvelope) + "<s:Header><x>1</x></s:Header><s:Body><r><Source>a" +
                       "</Source></r></s:Body></s:Envelope>",
                   S_OK,
                   L"",
                   {{"Source", "a"}}},
        AnswerCase{"two headers",
                   200,
                   std::string(kEnvelope) + "<s:Header/><s:Header/><s:Body><r><Source>a</Source>" +
                       "</r></s:Body></s:Envelope>",
                   CP_E_BAD_RESPONSE,
                   L"",
                   {}},
        AnswerCase{"something else before the body",
                   200,
                   std::string(kEnvelope) + "<s:Other/><s:Body><r/></s:Body></s:Envelope>",
                   CP_E_BAD_RESPONSE,
                   L"",
                   {}},
        AnswerCase{"an empty body", 200, Envelope(""), CP_E_BAD_RESPONSE, L"", {}},
        AnswerCase{"no envelope",
                   200,
                   "<?xml version=\"1.0\"?><answer><Source>a</Source></answer>",
                   CP_E_BAD_RESPONSE,
                   L"",
                   {}},
        AnswerCase{"not XML", 200, "Source=a Sink=b", CP_E_BAD_RESPONSE, L"", {}},
        AnswerCase{"nothing", 200, "", CP_E_BAD_RESPONSE, L"", {}},
        AnswerCase{"texts of every kind joined",
                   200,
                   Response("<Source> a<![CDATA[,<b>]]><x>,c</x>&amp;&lt;&#x41; </Source>"),
                   S_OK,
                   L"",
                   {{"Source", " a,<b>,c&<A "}}},
        AnswerCase{"the first of a name counts",
                   200,
                   Response("<Sink/><Source>1</Source><Source>2</Source>"),
                   S_OK,
                   L"",
                   {{"Source", "1"}, {"Sink", ""}}},
        AnswerCase{"a bare ampersand is the character",
                   200,
                   Response("<Source>a&b,c&amp;d&#38;e</Source><Sink>&</Sink>"),
                   S_OK,
                   L"",
                   {{"Source", "a&b,c&d&e"}, {"Sink", "&"}}},
        AnswerCase{"what follows the response is not read",
                   200,
                   Response("<Source>a</Source>") + "<<garbage",
                   S_OK,
                   L"",
                   {{"Source", "a"}}},
        AnswerCase{"thousands of errors",
                   200,
                   Response("<Source>" + Repeated("&", 10000) + "</Source>"),
                   CP_E_BAD_RESPONSE,
                   L"",
                   {}},
        AnswerCase{
            "a document type with entities",
            200,
            "<!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>" +
                Response("<Source>&b;&b;&b;</Source>"),
            CP_E_BAD_RESPONSE,
            L"",
            {}},
        AnswerCase{"an external entity",
                   200,
                   "<!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                       Response("<Source>&x;</Source>"),
                   CP_E_BAD_RESPONSE,
                   L"",
                   {}},
        AnswerCase{"a fault",
                   500,
                   Fault("<errorCode>701</errorCode><errorDescription>No such"
                         "</errorDescription>"),
                   CP_E_UPNP_FAULT,
                   L"701",
                   {}},
        AnswerCase{"a fault code read as atoi reads it",
                   500,
                   Fault("<errorCode> 402x</errorCode>"),
                   CP_E_UPNP_FAULT,
                   L"402",
                   {}},
        AnswerCase{"a fault code without digits",
                   500,
                   Fault("<errorCode>abc</errorCode>"),
                   CP_E_UPNP_FAULT,
                   L"0",
                   {}},
        AnswerCase{"a fault without a code",
                   500,
                   Fault("<errorDescription>x</errorDescription>"),
                   CP_E_HTTP_STATUS,
                   L"500",
                   {}},
        AnswerCase{"a fault without detail",
                   500,
                   Envelope("<s:Fault><faultcode>s:Client</faultcode></s:Fault>"),
                   CP_E_HTTP_STATUS,
                   L"500",
                   {}},
        AnswerCase{"a 500 that is not XML", 500, "<html>oops</html>", CP_E_HTTP_STATUS, L"500", {}},
        AnswerCase{
            "another status", 404, Response("<Source>a</Source>"), CP_E_HTTP_STATUS, L"404", {}},
        AnswerCase{"a redirect", 302, "", CP_E_HTTP_STATUS, L"302", {}}),
    CaseName());

// Too many arguments are no error: the call succeeds and the surplus is dropped.
TEST(SoapAnswerArgumentsTest, AtMostMostArgumentsNamesAreKept) {
  SoapAnswer::Outcome outcome = SoapAnswer::Read(200, Response(ManyArguments()));
  EXPECT_EQ(S_OK, outcome.error.code);
  EXPECT_EQ(SoapAnswer::MostArguments, outcome.arguments.size());
  // Counting from a0, a63 is the 64th name and the last one kept. The limit thus keeps the names
  // that come first in the document and drops a64.
  EXPECT_EQ(1u, outcome.arguments.count("a63"));
  EXPECT_EQ(0u, outcome.arguments.count("a64"));
}

}  // namespace
