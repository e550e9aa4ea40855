/*
 * Checks how a URL announced by a device is judged against the network and the interface on which
 * the device was heard. A verdict of Malformed concerns the URL's own form, OffNetwork a
 * well-formed address that does not belong where the device was heard, and Usable one that passes
 * both. Each case names its URL, network and interface, and the test turns the network's text into
 * a GLib mask before asking for the verdict.
 */
#include <gtest/gtest.h>

#include "components/controlpoint/DeviceUrl.h"
#include "tests/controlpoint/CaseName.h"

namespace {

using Verdict = DeviceUrl::Verdict;

constexpr const char* kLan = "10.77.0.0/16";
constexpr const char* kLoopback = "127.0.0.0/8";
constexpr const char* kLinkLocal = "fe80::/64";
constexpr const char* kUla = "fd77::/64";
constexpr const char* kLoopback6 = "::1/128";

struct UrlCase {
  const char* what;
  const char* url;
  const char* network;  // null: a device heard on no network
  Verdict verdict;
  // Most cases do not depend on the interface and take this default; the ones about a zone compare
  // it with the zone written in the URL.
  const char* iface = "tv0";  // the interface that heard the device; null: unknown
};

class DeviceUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(DeviceUrlTest, JudgesTheUrlForTheNetworkThatHeardTheDevice) {
  const UrlCase& c = GetParam();
  // The error argument is null, so a range that does not parse also gives a null mask and the case
  // would then run as heard on no network. New ranges must therefore be valid masks.
  GInetAddressMask* network =
      c.network != nullptr ? g_inet_address_mask_new_from_string(c.network, nullptr) : nullptr;
  EXPECT_EQ(c.verdict, DeviceUrl::Check(c.url, network, c.iface)) << c.url;
  // The mask is a GObject owned by this test. The guard is needed because g_object_unref does not
  // accept null.
  if (network != nullptr) g_object_unref(network);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, DeviceUrlTest,
    testing::Values(
        UrlCase{"lan host", "http://10.77.1.5:8080/description.xml", kLan, Verdict::Usable},
        UrlCase{"scheme in capitals", "HTTP://10.77.1.5/d.xml", kLan, Verdict::Usable},
        UrlCase{"query kept", "http://10.77.1.5/d?x=1", kLan, Verdict::Usable},
        UrlCase{"loopback heard on loopback", "http://127.0.0.1:631/", kLoopback, Verdict::Usable},
        UrlCase{"loopback heard on the lan", "http://127.0.0.1:631/admin", kLan,
                Verdict::OffNetwork},
        UrlCase{"another network", "http://10.78.0.1/d.xml", kLan, Verdict::OffNetwork},
        UrlCase{"heard on no network", "http://10.77.1.5/d.xml", nullptr, Verdict::OffNetwork},
        UrlCase{"https", "https://10.77.1.5/d.xml", kLan, Verdict::Malformed},
        UrlCase{"scheme only", "x:", kLan, Verdict::Malformed},
        UrlCase{"file", "file:///etc/passwd", kLan, Verdict::Malformed},
        UrlCase{"data", "data:,x", kLan, Verdict::Malformed},
        UrlCase{"no host", "http://", kLan, Verdict::Malformed},
        UrlCase{"udn", "uuid:5e000000-0000-4000-8000-000000000001", kLan, Verdict::Malformed},
        UrlCase{"relative", "/control", kLan, Verdict::Malformed},
        UrlCase{"empty", "", kLan, Verdict::Malformed},
        UrlCase{"user info", "http://user:pw@10.77.1.5/d.xml", kLan, Verdict::Malformed},
        UrlCase{"a name", "http://printer.lan/d.xml", kLan, Verdict::Malformed},
        UrlCase{"unspecified", "http://0.0.0.0/d.xml", kLan, Verdict::Malformed},
        UrlCase{"multicast", "http://239.255.255.250:1900/", kLan, Verdict::Malformed},
        UrlCase{"broadcast", "http://255.255.255.255/", kLan, Verdict::Malformed},
        UrlCase{"ipv6 on an ipv4 network", "http://[::1]/d.xml", kLoopback, Verdict::OffNetwork},
        UrlCase{"ipv4 on an ipv6 network", "http://10.77.1.5/d.xml", kUla, Verdict::OffNetwork},
        UrlCase{"link-local", "http://[fe80::1:2]:49152/d.xml", kLinkLocal, Verdict::Usable},
        UrlCase{"link-local with its zone", "http://[fe80::1:2%25tv0]:49152/d.xml", kLinkLocal,
                Verdict::Usable},
        UrlCase{"zone by index", "http://[fe80::1:2%251]/d.xml", kLinkLocal, Verdict::Usable, "lo"},
        UrlCase{"zone of another interface", "http://[fe80::1:2%25tv1]/d.xml", kLinkLocal,
                Verdict::OffNetwork},
        UrlCase{"zone, interface unknown", "http://[fe80::1:2%25tv0]/d.xml", kLinkLocal,
                Verdict::OffNetwork, nullptr},
        UrlCase{"empty zone", "http://[fe80::1:2%25]/d.xml", kLinkLocal, Verdict::Malformed},
        UrlCase{"zone on a unique local address", "http://[fd77::2%25tv0]/d.xml", kUla,
                Verdict::Malformed},
        UrlCase{"unique local", "http://[fd77::2]:8200/d.xml", kUla, Verdict::Usable},
        UrlCase{"another unique local network", "http://[fd78::2]/d.xml", kUla,
                Verdict::OffNetwork},
        UrlCase{"link-local heard on a unique local network", "http://[fe80::1:2]/d.xml", kUla,
                Verdict::OffNetwork},
        UrlCase{"ipv6 loopback heard on loopback", "http://[::1]:631/", kLoopback6,
                Verdict::Usable},
        UrlCase{"ipv6 loopback heard on the link", "http://[::1]:631/", kLinkLocal,
                Verdict::OffNetwork},
        UrlCase{"ipv6 unspecified", "http://[::]/d.xml", kLinkLocal, Verdict::Malformed},
        UrlCase{"ipv6 multicast", "http://[ff02::c]:1900/", kLinkLocal, Verdict::Malformed},
        UrlCase{"ipv4 written as ipv6", "http://[::ffff:10.77.1.5]/d.xml", kLan,
                Verdict::Malformed},
        UrlCase{"space", "http://10.77.1.5/a b", kLan, Verdict::Malformed},
        UrlCase{"line break", "http://10.77.1.5/a\r\nX: y", kLan, Verdict::Malformed}),
    CaseName());

}  // namespace
