// The control-point component's description and SOAP handling, fed by a local HTTP
// server. Each input is two raw HTTP responses: the answer to the description GET
// (FetchDevice) and the answer to every other request (the action calls of its
// ConnectionManagers). The device tree is walked as the library walks it, every
// GetProtocolInfo called and its arguments read.
//
// It speaks HTTP, so it runs only inside a network namespace of its own
// (tests/netns/netns-run, as scripts/fuzz starts it); it refuses to run elsewhere.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sanitizer/lsan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "components/controlpoint/ComponentThread.h"
#include "components/controlpoint/ControlPoint.h"
#include "platform/BStr.h"
#include "platform/ComPtr.h"
#include "platform/Platform.h"
#include "platform/Variant.h"
#include "upnp/UPnPCPLib.h"

namespace {

constexpr LONG kTimeoutMs = 300;
// A tree larger than this is walked this far: the walk's cost is the library's.
constexpr int kMostDevices = 64;

const char kReadyDescription[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n"
    "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
    "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
    "<UDN>uuid:f0220000-0000-4000-8000-00000000000f</UDN></device></root>";

// Answers each connection on 127.0.0.1 with one of two scripted responses, byte for
// byte (the description for paths under /d/), and closes it.
class RawServer {
 public:
  RawServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where = {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(where);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof(where)) != 0 ||
        listen(listener_, 64) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
      fprintf(stderr, "fuzz_description: cannot listen on 127.0.0.1\n");
      abort();
    }
    port_ = ntohs(where.sin_port);
    std::thread(&RawServer::Serve, this).detach();
  }

  std::string Url(const char* path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void Script(std::string description, std::string other) {
    std::lock_guard<std::mutex> hold(lock_);
    description_ = std::move(description);
    other_ = std::move(other);
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      const std::string path = ReadRequest(connection);
      std::string reply;
      {
        std::lock_guard<std::mutex> hold(lock_);
        reply = path.compare(0, 3, "/d/") == 0 ? description_ : other_;
      }
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      shutdown(connection, SHUT_WR);
      close(connection);
    }
  }

  // Reads the request head and as much of its body as it announces, so that closing
  // the connection does not reset it; returns the path.
  static std::string ReadRequest(int connection) {
    std::string data;
    char buffer[4096];
    size_t end;
    while ((end = data.find("\r\n\r\n")) == std::string::npos && data.size() < 65536) {
      if (!Receive(connection, buffer, sizeof(buffer), &data)) return std::string();
    }
    if (end == std::string::npos) return std::string();
    size_t length = 0;
    const char* header = strcasestr(data.c_str(), "\r\nContent-Length:");
    if (header != nullptr && header < data.c_str() + end)
      length = strtoul(header + 17, nullptr, 10);
    while (data.size() < end + 4 + length && data.size() < (1 << 20)) {
      if (!Receive(connection, buffer, sizeof(buffer), &data)) break;
    }
    const size_t start = data.find(' ');
    const size_t stop = data.find(' ', start + 1);
    return start == std::string::npos || stop == std::string::npos
               ? std::string()
               : data.substr(start + 1, stop - start - 1);
  }

  static bool Receive(int connection, char* buffer, size_t size, std::string* data) {
    pollfd wait = {connection, POLLIN, 0};
    if (poll(&wait, 1, 1000) <= 0) return false;
    const ssize_t got = recv(connection, buffer, size, 0);
    if (got <= 0) return false;
    data->append(buffer, static_cast<size_t>(got));
    return true;
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex lock_;
  std::string description_;
  std::string other_;
};

// The component, registered once for the whole run, and its finder, ready: its
// context on lo is set up before the first input.
class Component {
 public:
  explicit Component(RawServer* server) {
    const char* netns = getenv("TEVDS_NETNS");
    if (netns == nullptr || std::string(netns) != "1") {
      fprintf(stderr, "fuzz_description: run it through tests/netns/netns-run\n");
      exit(2);
    }
    // No settings: every interface of the namespace.
    setenv("TEVDS_REGISTRY_FILE", "/nonexistent/registry.reg", 1);
    // GSSDP leaks the local address of each socket it sets up for a context (see
    // tests/lsan.supp); GLib's stacks are too short for the suppression to match, so
    // what the component thread allocates while the context comes up is not tracked.
    thread_ = ComponentThread::Acquire();
    thread_->Run([] { LeakTracking(false); });
    DWORD cookie = 0;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) ||
        FAILED(CpRegisterComponent(&cookie)) ||
        FAILED(CoCreateInstance(CLSID_CpFinder, nullptr, CLSCTX_ALL, IID_ICpFinder,
                                finder_.OutVoid())) ||
        FAILED(finder_->SetTimeout(kTimeoutMs))) {
      fprintf(stderr, "fuzz_description: no finder\n");
      abort();
    }
    server->Script(kReadyDescription, std::string());
    const std::string location = server->Url("/d/ready");
    BStr url(std::wstring(location.begin(), location.end()));
    ComPtr<ICpDevice> device;
    for (int tries = 0; FAILED(finder_->FetchDevice(url.Get(), device.Out())); ++tries) {
      if (tries == 100) {
        fprintf(stderr, "fuzz_description: the component never reached the server\n");
        abort();
      }
    }
    device.Reset();
    thread_->Run([] { LeakTracking(true); });
  }

  ICpFinder* Finder() const { return finder_.Get(); }

 private:
  static void LeakTracking(bool on) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    on ? __lsan_enable() : __lsan_disable();
#endif
#endif
    (void)on;
  }

  std::shared_ptr<ComponentThread> thread_;
  ComPtr<ICpFinder> finder_;
};

void ReadText(const std::function<HRESULT(BSTR*)>& get) {
  BStr text;
  get(text.Out());
}

void CallConnectionManager(ICpService* service) {
  BStr type;
  if (FAILED(service->GetServiceType(type.Out()))) return;
  service->SetTimeout(kTimeoutMs);
  BStr action(L"GetProtocolInfo");
  Variant none;
  ComPtr<ICpActionResult> result;
  if (FAILED(service->CallAction(action.Get(), none.Get(), result.Out())) || !result) return;
  for (const wchar_t* name : {L"Source", L"Sink"}) {
    Variant argument = Variant::FromText(name);
    Variant value;
    result->GetOutArgument(argument.Get(), value.Out());
  }
}

void Walk(ICpDevice* device, int* devices) {
  if (++*devices > kMostDevices) return;
  ReadText([device](BSTR* t) { return device->GetUdn(t); });
  ReadText([device](BSTR* t) { return device->GetFriendlyName(t); });
  ReadText([device](BSTR* t) { return device->GetDeviceType(t); });
  ReadText([device](BSTR* t) { return device->GetProductName(t); });
  ReadText([device](BSTR* t) { return device->GetDescriptionUrl(t); });
  VARIANT_BOOL flag = VARIANT_FALSE;
  device->GetFlagA(&flag);
  ComPtr<ICpNetworkInfo> network;
  if (SUCCEEDED(device->GetNetworkInfo(network.Out())) && network) {
    ReadText([&network](BSTR* t) { return network->GetIpAddress(t); });
  }
  ComPtr<ICpServiceList> services;
  LONG count = 0;
  if (SUCCEEDED(device->GetServiceList(services.Out())) && services &&
      SUCCEEDED(services->GetCount(&count))) {
    for (LONG i = 0; i < count; ++i) {
      ComPtr<ICpService> service;
      Variant index = Variant::FromLong(i);
      if (SUCCEEDED(services->GetAt(index.Get(), service.Out())) && service) {
        CallConnectionManager(service.Get());
      }
    }
  }
  ComPtr<ICpDeviceList> children;
  if (FAILED(device->GetEmbeddedDevices(children.Out())) || !children ||
      FAILED(children->GetCount(&count))) {
    return;
  }
  for (LONG i = 0; i < count && *devices <= kMostDevices; ++i) {
    ComPtr<ICpDevice> child;
    Variant index = Variant::FromLong(i);
    if (SUCCEEDED(children->GetAt(index.Get(), child.Out())) && child) Walk(child.Get(), devices);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RawServer* server = new RawServer();
  static Component* component = new Component(server);
  FuzzedDataProvider input(data, size);
  std::string description = input.ConsumeRandomLengthString(1 << 20);
  server->Script(std::move(description), input.ConsumeRemainingBytesAsString());
  // A URL of its own for each input: the loader answers a URL fetched moments ago
  // from that fetch.
  static unsigned long inputs = 0;
  const std::string location = server->Url(("/d/" + std::to_string(++inputs)).c_str());
  BStr url(std::wstring(location.begin(), location.end()));
  ComPtr<ICpDevice> device;
  if (FAILED(component->Finder()->FetchDevice(url.Get(), device.Out())) || !device) return 0;
  int devices = 0;
  Walk(device.Get(), &devices);
  return 0;
}
