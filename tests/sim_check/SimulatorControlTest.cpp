// GetProtocolInfo on the simulator's ConnectionManagers: the configured texts and
// every fault mode, as seen on the wire.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/peers/Peers.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const char kCm1[] = "urn:schemas-upnp-org:service:ConnectionManager:1";
const char kCm2[] = "urn:schemas-upnp-org:service:ConnectionManager:2";

// The control URL of the first service of `type` in the description at `url`.
std::string ControlUrl(const std::string& url, const std::string& type) {
  // The search covers the services of embedded devices as well as those of the root, since they
  // share one description. A device is told apart here only by the type of its service, so a test
  // with several devices in one description gives them different versions.
  std::string description = HttpProbe::Get(url).body;
  for (const std::string& service : XmlText::Elements(description, "service")) {
    if (XmlText::Text(service, "serviceType") == type)
      return HttpProbe::Resolve(url, XmlText::Text(service, "controlURL"));
  }
  return "";
}

// The control URL of the ConnectionManager:1 of the simulator's root device `udn`.
std::string Cm1ControlUrl(const DeviceSimulator& sim, const std::string& udn) {
  return ControlUrl(sim.DescriptionUrl(udn), kCm1);
}

// GetProtocolInfo on that ConnectionManager.
HttpResponse AskProtocolInfo(const DeviceSimulator& sim, const std::string& udn) {
  // Fetches the description anew for each call. Tests that measure time therefore get the control
  // URL first and call HttpProbe themselves, so that this extra request is not counted.
  return HttpProbe::GetProtocolInfo(Cm1ControlUrl(sim, udn), kCm1);
}

SimulatedDevice Device(const std::string& udn) {
  SimulatedDevice device;
  device.udn = udn;
  return device;
}

// A plain search for the envelope's name is enough to tell a SOAP answer, fault or not, from a
// bare HTTP error or garbage.
bool IsSoap(const HttpResponse& response) {
  return response.body.find("Envelope") != std::string::npos;
}

// The message of the failure of a GetProtocolInfo call that gives up after `timeout`;
// empty when an answer came.
std::string FailureWithin(const std::string& control, milliseconds timeout) {
  // The probe reports a failed exchange by throwing, and the message is the one thing that tells a
  // timeout from other failures, so it is handed on for TimedOut to look at. An answer with an
  // error status is still an answer and gives the empty string.
  try {
    HttpProbe::GetProtocolInfo(control, kCm1, {}, timeout);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

bool TimedOut(const std::string& failure) { return failure.find("timed out") != std::string::npos; }

// A plain TCP client connected to the port of `url` on the device's address, or -1.
int ConnectToDevice(const DeviceSimulator& sim, const std::string& udn, const std::string& url) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, sim.Address(udn).c_str(), &address.sin_addr);
  const size_t portStart = url.rfind(':') + 1;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(url.substr(portStart))));
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  // A failed socket call leaves -1 in `client`, which makes connect fail too, so both errors end
  // here. On success the caller owns the descriptor and has to close it.
  if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    return -1;
  }
  return client;
}

TEST(SimulatorControlTest, AnswersTheConfiguredTextsExactly) {
  struct Case {
    const char* name;
    std::string source;
    std::string sink;
  };
  // Commas, quotes, backslashes and outer spaces mean something to the configuration file, and &
  // and < to the XML, so each layer has to escape and restore them. The third sink is x\,y in
  // memory, with one backslash.
  const Case cases[] = {
      {"both lists", "http-get:*:audio/mpeg:*,http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_BL",
       "http-get:*:audio/L16;rate=44100;channels=2:*"},
      {"both empty", "", ""},
      {"markup, quotes and apostrophes", "a&b<c>,\"q,u\",it's", "x\\,y"},
      {"spaces kept at both ends", " a, b ", "\tc,"},
      {"non-ASCII", "http-get:*:audio/x-\xc3\xa4:*", "\xe2\x82\xac"},
  };
  std::vector<SimulatedDevice> roots;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index completes the last group of the UDN to twelve digits, giving 000000000200 to
    // 000000000204; a single digit allows for ten cases at most.
    SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-00000000020" + std::to_string(i));
    device.source = cases[i].source;
    device.sink = cases[i].sink;
    roots.push_back(device);
  }
  DeviceSimulator sim(roots);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    HttpResponse response = AskProtocolInfo(sim, roots[i].udn);
    EXPECT_EQ(response.status, 200);
    // XmlText::Text gives an empty string for a missing element too, so the "both empty" case
    // would pass without either element. The flags make sure that both were there.
    bool hasSource = false;
    bool hasSink = false;
    EXPECT_EQ(XmlText::Text(response.body, "Source", &hasSource), cases[i].source);
    EXPECT_EQ(XmlText::Text(response.body, "Sink", &hasSink), cases[i].sink);
    EXPECT_TRUE(hasSource && hasSink);
  }
}

TEST(SimulatorControlTest, ProducesEachFaultMode) {
  struct Case {
    std::string fault;
    int status;
    bool soap;
    std::string errorCode;  // of a SOAP fault
  };
  // The number after soap: is the UPnP error code, sent with status 500, and a text after a second
  // colon becomes its description. After http: it is the status itself, without SOAP. garbage
  // keeps status 200, so only its body shows that it is no proper answer.
  const Case cases[] = {
      {"soap:701", 500, true, "701"}, {"soap:710:No such thing", 500, true, "710"},
      {"soap:402", 500, true, "402"}, {"http:403", 403, false, ""},
      {"http:404", 404, false, ""},   {"http:500", 500, false, ""},
      {"http:501", 501, false, ""},   {"http:503", 503, false, ""},
      {"http:418", 418, false, ""},   {"garbage", 200, false, ""},
  };
  std::vector<SimulatedDevice> roots;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Starting at 10 keeps the suffix at two digits for all ten cases, 10 to 19, so every UDN has
    // the same length.
    SimulatedDevice device =
        Device("uuid:5e000000-0000-4000-8000-0000000003" + std::to_string(10 + i));
    device.fault = cases[i].fault;
    // A marker: a fault has to replace the normal answer entirely, so this text must not turn up
    // in any of the bodies.
    device.source = "never sent";
    roots.push_back(device);
  }
  DeviceSimulator sim(roots);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].fault);
    HttpResponse response = AskProtocolInfo(sim, roots[i].udn);
    EXPECT_EQ(response.status, cases[i].status);
    EXPECT_EQ(IsSoap(response), cases[i].soap) << response.body;
    // Empty is expected where the answer is not SOAP, as there is no errorCode element to find.
    EXPECT_EQ(XmlText::Text(response.body, "errorCode"), cases[i].errorCode);
    EXPECT_EQ(response.body.find("never sent"), std::string::npos);
  }
  // Index 1 is the soap:710 case, the one that configures a description.
  std::string described = AskProtocolInfo(sim, roots[1].udn).body;
  EXPECT_EQ(XmlText::Text(described, "errorDescription"), "No such thing");
}

TEST(SimulatorControlTest, EmbeddedDevicesAnswerForThemselves) {
  SimulatedDevice inner = Device("uuid:5e000000-0000-4000-8000-000000000402");
  // The root keeps ConnectionManager:1, so version 2 lets ControlUrl find the inner service in the
  // description they share.
  inner.cm = "2";
  inner.sink = "inner sink";
  SimulatedDevice root = Device("uuid:5e000000-0000-4000-8000-000000000401");
  root.fault = "http:503";
  root.embedded = {inner};
  DeviceSimulator sim({root});
  std::string url = sim.DescriptionUrl(root.udn);
  // The root's fault stays its own: the same simulator answers 503 here and 200 for the embedded
  // device below.
  EXPECT_EQ(HttpProbe::GetProtocolInfo(ControlUrl(url, kCm1), kCm1).status, 503);
  HttpResponse response = HttpProbe::GetProtocolInfo(ControlUrl(url, kCm2), kCm2);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(XmlText::Text(response.body, "Sink"), "inner sink");
}

TEST(SimulatorControlTest, UnknownActionsGetInvalidAction) {
  SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-000000000501");
  DeviceSimulator sim({device});
  std::string control = Cm1ControlUrl(sim, device.udn);
  // A well-formed call of another action, so that the error is about the action and not about the
  // message. HttpProbe::GetProtocolInfo cannot send it, hence the envelope and headers by hand.
  std::string body =
      "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<s:Body><u:GetCurrentConnectionIDs xmlns:u=\"" +
      std::string(kCm1) + "\"/></s:Body></s:Envelope>";
  HttpResponse response;
  std::string error;
  ASSERT_TRUE(
      HttpProbe::Send("POST", control,
                      {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPAction", "\"" + std::string(kCm1) + "#GetCurrentConnectionIDs\""}},
                      body, seconds(5), &response, &error))
      << error;
  // UPnP reports an action error as a SOAP fault under HTTP status 500; 401 is the code inside the
  // fault, not the HTTP status.
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(XmlText::Text(response.body, "errorCode"), "401");
}

TEST(SimulatorControlTest, DelaysEveryKindOfAnswer) {
  // One of each kind: a normal answer, a SOAP fault, a bare HTTP error and garbage. The delay has
  // to hold for all of them.
  const std::string faults[] = {"none", "soap:701", "http:404", "garbage"};
  std::vector<SimulatedDevice> roots;
  for (size_t i = 0; i < std::size(faults); ++i) {
    SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-00000000060" + std::to_string(i));
    device.fault = faults[i];
    device.delayMs = 400;
    roots.push_back(device);
  }
  DeviceSimulator sim(roots);
  for (size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(faults[i]);
    // Fetched before the clock starts, so that the time measured below is that of the control
    // request alone.
    std::string control = Cm1ControlUrl(sim, roots[i].udn);
    // Unanswered after 200 ms, answered after the delay.
    EXPECT_TRUE(TimedOut(FailureWithin(control, milliseconds(200))));
    // The request that was given up does not count towards this one: a new request waits its full
    // 400 ms, measured from before it is sent.
    auto start = std::chrono::steady_clock::now();
    HttpResponse response = HttpProbe::GetProtocolInfo(control, kCm1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(400));
    EXPECT_NE(response.status, 0);
  }
}

TEST(SimulatorControlTest, SurvivesClientsThatLeaveDuringADelay) {
  // Two devices, so that both a SOAP answer and a bare HTTP error come due after their client has
  // gone.
  SimulatedDevice soap = Device("uuid:5e000000-0000-4000-8000-000000000701");
  soap.delayMs = 300;
  soap.source = "still here";
  SimulatedDevice raw = Device("uuid:5e000000-0000-4000-8000-000000000702");
  raw.delayMs = 300;
  raw.fault = "http:500";
  DeviceSimulator sim({soap, raw});
  // Both clients leave after 50 ms of a 300 ms delay, so their answers are still pending when the
  // requests below are made.
  for (const SimulatedDevice& device : {soap, raw}) {
    std::string control = Cm1ControlUrl(sim, device.udn);
    EXPECT_TRUE(TimedOut(FailureWithin(control, milliseconds(50))));
  }
  // The abandoned answers come due while these wait for theirs.
  EXPECT_EQ(XmlText::Text(AskProtocolInfo(sim, soap.udn).body, "Source"), "still here");
  EXPECT_EQ(AskProtocolInfo(sim, raw.udn).status, 500);
  EXPECT_TRUE(sim.Running());
  // Status 0 stands for a clean withdrawal, so the abandoned requests have not upset the shutdown
  // either.
  EXPECT_EQ(sim.Terminate(), 0);
}

TEST(SimulatorControlTest, TerminateAnswersDelayedRequestsAtOnce) {
  SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-000000000801");
  // Far longer than the 20 seconds Terminate is given below, so waiting for the delay to run out
  // would fail the test.
  device.delayMs = 60000;
  DeviceSimulator sim({device});
  std::string control = Cm1ControlUrl(sim, device.udn);
  // A socket of its own instead of HttpProbe, because the request has to stay open while this
  // thread calls Terminate.
  int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  std::string host = sim.Address(device.udn);
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  address.sin_port =
      htons(static_cast<uint16_t>(std::stoi(control.substr(control.rfind(':') + 1))));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string body =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
      "<u:GetProtocolInfo xmlns:u=\"" +
      std::string(kCm1) + "\"/></s:Body></s:Envelope>";
  std::string request = "POST " + control.substr(control.find('/', 7)) +
                        " HTTP/1.1\r\nHost: " + control.substr(7, control.find('/', 7) - 7) +
                        "\r\nSOAPAction: \"" + kCm1 +
                        "#GetProtocolInfo\"\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body;
  ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  // Terminate must not overtake the request: once the log shows the POST, the simulator has it and
  // its answer is pending. The line appears long before the answer is due.
  ASSERT_TRUE(SimulatorLog::WaitFor(
      sim.LogPath(), [](const SimulatorLog::Line& line) { return line.method == "POST"; },
      seconds(5)));
  EXPECT_EQ(sim.Terminate(seconds(20)), 0) << "a pending answer must not hold up the byebyes";
  // One byte more than recv may fill, and zeroed, so the text is always terminated. What the
  // simulator sent before it ended is still waiting in this socket's buffer.
  char answer[64] = {};
  EXPECT_GT(recv(client, answer, sizeof answer - 1, 0), 0);
  EXPECT_EQ(std::string(answer).substr(0, 12), "HTTP/1.1 200");
  close(client);
}

// Connections that never complete a request (a client that gives up at once, or
// one still idle at the end): the simulator ends cleanly, and under
// AddressSanitizer reports no leak for them.
TEST(SimulatorControlTest, TerminateAfterClientsThatSentNoRequest) {
  SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-000000000901");
  DeviceSimulator sim({device});
  const std::string url = sim.DescriptionUrl(device.udn);
  // The first closes without sending anything, the second closes in the middle of its headers, and
  // the third stays open and silent until the simulator has ended.
  int clients[3];
  for (int& client : clients) {
    client = ConnectToDevice(sim, device.udn, url);
    ASSERT_GE(client, 0);
  }
  // The empty line that ends the headers is left out, so the server is still waiting for more when
  // the client closes.
  const std::string partial = "GET / HTTP/1.1\r\nHost: x\r\n";
  ASSERT_EQ(send(clients[1], partial.data(), partial.size(), 0),
            static_cast<ssize_t>(partial.size()));
  close(clients[0]);
  close(clients[1]);
  // Connections are accepted in order: once a later one is answered, these were
  // accepted too.
  EXPECT_EQ(HttpProbe::Get(url).status, 200);
  EXPECT_EQ(sim.Terminate(), 0) << sim.Errors();
  // Closed only after Terminate, so that the simulator had to end with this connection still open.
  close(clients[2]);
}

// libsoup keeps the connections its server accepted after the client closed them
// (each held open in CLOSE_WAIT): a control point that does not keep its connections
// for the next request would take the simulator's descriptors one by one (a thousand
// devices leaving and arriving twenty times did). So the simulator ends each
// connection after its answer: a client that asks for keep-alive sees the close.
TEST(SimulatorControlTest, EveryConnectionEndsAfterItsAnswer) {
  SimulatedDevice device = Device("uuid:5e000000-0000-4000-8000-000000000911");
  DeviceSimulator sim({device});
  const std::string url = sim.DescriptionUrl(device.udn);
  const size_t pathStart = url.find('/', url.rfind(':'));
  const int client = ConnectToDevice(sim, device.udn, url);
  ASSERT_GE(client, 0);
  // Bounds each recv to five seconds, so that a connection kept open fails the test instead of
  // hanging it.
  timeval wait{5, 0};
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const std::string request = "GET " + url.substr(pathStart) +
                              " HTTP/1.1\r\nHost: " + url.substr(7, pathStart - 7) +
                              "\r\nConnection: keep-alive\r\n\r\n";
  ASSERT_EQ(send(client, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = recv(client, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
  // The loop ends on 0 when the simulator closed the connection and on -1 when the receive timeout
  // ran out or another error came, so 0 is what proves the close.
  EXPECT_EQ(0, got) << "the connection was still open five seconds after the answer";
  EXPECT_EQ(0u, answer.find("HTTP/1.1 200")) << answer;
  close(client);
}

}  // namespace
