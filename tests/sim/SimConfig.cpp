#include "tests/sim/SimConfig.h"

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>

const char SimConfig::kFormatHelp[] =
    "Configuration file: GKeyFile syntax, one [group] per device; the group name is the\n"
    "device's id. Groups named in another group's 'embedded' key are embedded devices;\n"
    "the others are root devices, published in file order. Values use GKeyFile escapes\n"
    "(\\\\ for a backslash, \\s for a space at either end); lists are separated by ';'.\n"
    "\n"
    "  type=MediaServer:1      device type; without 'urn:' it means\n"
    "                          urn:schemas-upnp-org:device:<type> (required)\n"
    "  udn=uuid:...            default: a random uuid:\n"
    "  friendlyName=...        default: the group name\n"
    "  manufacturer=...        default: tevds\n"
    "  modelName=...           default: tevds-devsim\n"
    "  manufacturerURL, modelDescription, modelNumber, modelURL, serialNumber, UPC,\n"
    "  presentationURL         written when given\n"
    "  dlnaDoc=DMS-1.50        a dlna:X_DLNADOC element with this text\n"
    "  embedded=a;b            ids of the devices embedded in this one (any depth)\n"
    "  services=AVTransport:1  services listed before the ConnectionManager; without\n"
    "                          'urn:' it means urn:schemas-upnp-org:service:<type>\n"
    "  cm=1 | 2 | none         ConnectionManager version, or no ConnectionManager\n"
    "                          (default 1)\n"
    "  source=..., sink=...    the Source and Sink texts GetProtocolInfo returns\n"
    "  fault=none | soap:CODE[:DESCRIPTION] | http:STATUS | garbage\n"
    "                          how GetProtocolInfo answers: normally, with a SOAP fault\n"
    "                          carrying errorCode CODE, with HTTP status STATUS\n"
    "                          (300-599) and no SOAP body, or with HTTP 200 and a body\n"
    "                          that is not SOAP\n"
    "  delay=MS                every GetProtocolInfo answer waits MS milliseconds\n"
    "  address=A.B.C.D         root devices: the address to serve on (default: the\n"
    "                          next one from --first-address)\n"
    "  port=N                  root devices: the HTTP port (default: any free one)\n"
    "\n"
    "Hostile modes:\n"
    "  entries=N               N more Source entries, generated, after 'source'\n"
    "  controlUrl=TEXT         the ConnectionManager's controlURL as it stands\n"
    "  urlBase=TEXT            root devices: a URLBase element as it stands\n"
    "  description=normal | status:CODE:BYTES | endless | tarpit | file:PATH |\n"
    "              redirect:URL\n"
    "                          root devices: the description answered with HTTP status\n"
    "                          CODE and a body of BYTES bytes, with a body that never\n"
    "                          ends, with one byte a second, with the bytes of the\n"
    "                          file PATH as they stand (its UDN should be the root's),\n"
    "                          or with 302 to URL\n"
    "  answer=normal | endless | large:BYTES | gzip:BYTES | drip | redirect:URL\n"
    "                          how GetProtocolInfo is answered (after 'delay'): with a\n"
    "                          SOAP answer that never ends, sent as fast as it is read;\n"
    "                          one of BYTES bytes with its Content-Length; gzip-encoded,\n"
    "                          BYTES bytes sent that expand a thousandfold; a small one\n"
    "                          sent one byte a second; or with 302 to URL\n"
    "  location=TEXT           root devices: the LOCATION announced instead of the\n"
    "                          description URL\n"
    "  newUdnsPerSecond=N      root devices: announce N fresh root devices a second,\n"
    "                          copies of this one under new UDNs (a flood)\n"
    "  answersWithNewUdn=true  root devices: answer each M-SEARCH with a fresh one\n"
    "  madeUpSenders=N         root devices: the fresh ones come from N made-up senders\n"
    "  madeUpFrom=A.B.C.D      in turn, consecutive addresses from A.B.C.D added to the\n"
    "                          interface, each naming a LOCATION on its own address\n"
    "                          where nothing answers\n"
    "  madeUpAddresses=KIND    assigned (the default): as above; unassigned: the\n"
    "                          addresses stay on no interface (each must lie in a subnet\n"
    "                          of it), so that a connection to one waits for an ARP\n"
    "                          answer that never comes\n"
    "  vanish=kill | stop      root devices: on SIGHUP stop sending SSDP and answering\n"
    "                          HTTP, without a byebye: connections refused and those\n"
    "                          open closed unanswered (as after SIGKILL), or taken and\n"
    "                          never answered (as after SIGSTOP); the next SIGHUP brings\n"
    "                          the device back unannounced, as SIGCONT would\n";

namespace {

const std::set<std::string> kKnownKeys = {"type",
                                          "udn",
                                          "friendlyName",
                                          "manufacturer",
                                          "manufacturerURL",
                                          "modelName",
                                          "modelNumber",
                                          "modelURL",
                                          "modelDescription",
                                          "serialNumber",
                                          "UPC",
                                          "presentationURL",
                                          "dlnaDoc",
                                          "embedded",
                                          "services",
                                          "cm",
                                          "source",
                                          "sink",
                                          "fault",
                                          "delay",
                                          "answer",
                                          "address",
                                          "port",
                                          "entries",
                                          "controlUrl",
                                          "urlBase",
                                          "description",
                                          "location",
                                          "newUdnsPerSecond",
                                          "answersWithNewUdn",
                                          "madeUpSenders",
                                          "madeUpFrom",
                                          "madeUpAddresses",
                                          "vanish"};

// Description elements copied from keys of the same name, in document order.
const char* const kInfoKeys[] = {
    "manufacturer",   "manufacturerURL", "modelDescription", "modelName",
    "modelNumber",    "modelURL",        "serialNumber",     "UPC",
    "presentationURL"};

// Raised while reading; Load turns it into its error message.
struct ConfigError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Reader {
 public:
  explicit Reader(GKeyFile* file) : file_(file) {}

  // Two passes are needed because a group may be embedded by one that comes later in the file.
  // With groups a (embedded=b), b and c, the first pass collects b, and the second returns a and c
  // as roots, with indexes a 1, b 2 and c 3.
  std::vector<DeviceConfig> Roots() {
    gsize count = 0;
    g_auto(GStrv) groups = g_key_file_get_groups(file_, &count);
    std::set<std::string> embeddedIds;
    for (gsize i = 0; i < count; ++i) {
      CheckKeys(groups[i]);
      for (const std::string& id : List(groups[i], "embedded")) {
        // Checked here so that Device can recurse into a child without asking whether its group
        // exists.
        if (!g_key_file_has_group(file_, id.c_str()))
          throw ConfigError("[" + std::string(groups[i]) + "] embeds unknown device '" + id + "'");
        // insert reports false for an id already in the set, so a device has one parent at most.
        // This also refuses the same id twice in one list, as in embedded=b;b.
        if (!embeddedIds.insert(id).second)
          throw ConfigError("device '" + id + "' is embedded more than once");
      }
    }
    std::vector<DeviceConfig> roots;
    for (gsize i = 0; i < count; ++i) {
      if (embeddedIds.count(groups[i]) == 0) roots.push_back(Device(groups[i], true));
    }
    // An empty file ends here, and so does one with just two groups that embed each other, as both
    // are then in embeddedIds.
    if (roots.empty()) throw ConfigError("no root device (every device is embedded, or none)");
    return roots;
  }

 private:
  void CheckKeys(const char* group) {
    g_auto(GStrv) keys = g_key_file_get_keys(file_, group, nullptr, nullptr);
    for (gchar** key = keys; key != nullptr && *key != nullptr; ++key) {
      if (kKnownKeys.count(*key) == 0)
        throw ConfigError("[" + std::string(group) + "] has unknown key '" + *key + "'");
    }
  }

  DeviceConfig Device(const std::string& id, bool root) {
    if (!visiting_.insert(id).second) throw ConfigError("device '" + id + "' embeds itself");
    DeviceConfig config;
    config.id = id;
    // Taken before the children are read, so a parent's index is lower than those of its
    // descendants. The index is unique in the whole file, which the roots on a shared context rely
    // on: they tell their service paths apart by it.
    config.index = ++lastIndex_;
    config.deviceType = Urn(Required(id, "type"), "urn:schemas-upnp-org:device:");
    // The random UDN is made even when the key is given and is then dropped. Without the key, a
    // device has another UDN after each Load.
    config.udn = Optional(id, "udn", RandomUdn());
    config.friendlyName = Optional(id, "friendlyName", id);
    ReadInfo(id, &config);
    config.dlnaDoc = Optional(id, "dlnaDoc", "");
    for (const std::string& type : List(id, "services"))
      config.otherServices.push_back(Urn(type, "urn:schemas-upnp-org:service:"));
    ReadConnectionManager(id, &config);
    ReadRootOnly(id, root, &config);
    // The recursion passes root as false, which makes ReadRootOnly refuse the keys reserved for
    // root devices in the child's group.
    for (const std::string& child : List(id, "embedded"))
      config.embedded.push_back(Device(child, false));
    visiting_.erase(id);
    return config;
  }

  void ReadInfo(const std::string& id, DeviceConfig* config) {
    for (const char* key : kInfoKeys) {
      std::string fallback;
      if (std::string(key) == "manufacturer") fallback = "tevds";
      if (std::string(key) == "modelName") fallback = "tevds-devsim";
      // A key without a default yields no element when it is absent, so modelNumber appears only
      // when the file has it, while manufacturer and modelName are there in either case. A key
      // given with an empty value still yields an element.
      if (!Has(id, key) && fallback.empty()) continue;
      config->infoElements.emplace_back(key, Optional(id, key, fallback));
    }
  }

  void ReadConnectionManager(const std::string& id, DeviceConfig* config) {
    std::string cm = Optional(id, "cm", "1");
    if (cm == "none") {
      config->connectionManagerVersion = 0;
    } else if (cm == "1" || cm == "2") {
      config->connectionManagerVersion = cm[0] - '0';
    } else {
      throw ConfigError("[" + id + "] cm must be 1, 2 or none, not '" + cm + "'");
    }
    config->source = Optional(id, "source", "");
    config->sink = Optional(id, "sink", "");
    if (Has(id, "entries")) {
      AppendEntries(Number(id, "entries", Required(id, "entries"), 0, 10000000), &config->source);
    }
    config->controlUrl = Optional(id, "controlUrl", "");
    ReadFault(id, Optional(id, "fault", "none"), config);
    if (Has(id, "delay")) config->delayMs = Number(id, "delay", Required(id, "delay"), 0, INT_MAX);
    ReadAnswer(id, Optional(id, "answer", "normal"), config);
  }

  void ReadAnswer(const std::string& id, const std::string& answer, DeviceConfig* config) {
    const std::map<std::string, AnswerKind> plain = {{"normal", AnswerKind::kNormal},
                                                     {"endless", AnswerKind::kEndless},
                                                     {"drip", AnswerKind::kDrip}};
    const size_t colon = answer.find(':');
    const std::string kind = answer.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : answer.substr(colon + 1);
    if (colon == std::string::npos && plain.count(answer) != 0) {
      config->answer = plain.at(answer);
    } else if (kind == "large" || kind == "gzip") {
      config->answer = kind == "large" ? AnswerKind::kLarge : AnswerKind::kGzip;
      config->answerBytes = Number(id, "answer", value, 1, INT_MAX);
    } else if (kind == "redirect" && !value.empty()) {
      config->answer = AnswerKind::kRedirect;
      config->answerRedirect = value;
    } else {
      throw ConfigError("[" + id + "] answer must be normal, endless, large:BYTES, " +
                        "gzip:BYTES, drip or redirect:URL, not '" + answer + "'");
    }
    if (config->answer != AnswerKind::kNormal && config->fault != FaultKind::kNone)
      throw ConfigError("[" + id + "] has both a fault and a hostile answer");
  }

  void ReadFault(const std::string& id, const std::string& fault, DeviceConfig* config) {
    if (fault == "none") {
      config->fault = FaultKind::kNone;
    } else if (fault == "garbage") {
      config->fault = FaultKind::kGarbage;
    } else if (fault.rfind("soap:", 0) == 0) {
      // Cuts off the five characters of "soap:". From soap:501:Failed: try later the rest is
      // "501:Failed: try later"; only the first colon splits, so the code is 501 and the text
      // "Failed: try later" keeps its own colon.
      std::string rest = fault.substr(5);
      size_t colon = rest.find(':');
      config->fault = FaultKind::kSoapFault;
      // Without a second colon find returns npos, and substr(0, npos) takes the whole rest as the
      // code.
      config->faultCode = Number(id, "fault", rest.substr(0, colon), 0, INT_MAX);
      config->faultDescription =
          colon == std::string::npos ? "Simulated fault" : rest.substr(colon + 1);
    } else if (fault.rfind("http:", 0) == 0) {
      config->fault = FaultKind::kHttpStatus;
      // The HTTP status shares faultCode with the SOAP error code; config->fault tells which of
      // the two it is.
      config->faultCode = Number(id, "fault", fault.substr(5), 300, 599);
    } else {
      throw ConfigError("[" + id + "] fault must be none, soap:CODE[:TEXT], http:STATUS or " +
                        "garbage, not '" + fault + "'");
    }
  }

  void ReadRootOnly(const std::string& id, bool root, DeviceConfig* config) {
    if (!root && (Has(id, "address") || Has(id, "port")))
      throw ConfigError("[" + id + "] is embedded: address and port belong to root devices");
    for (const char* key :
         {"urlBase", "description", "location", "newUdnsPerSecond", "answersWithNewUdn",
          "madeUpSenders", "madeUpFrom", "madeUpAddresses", "vanish"}) {
      if (!root && Has(id, key))
        throw ConfigError("[" + id + "] is embedded: " + key + " belongs to root devices");
    }
    config->address = Optional(id, "address", "");
    if (Has(id, "port")) config->port = Number(id, "port", Required(id, "port"), 0, 65535);
    config->urlBase = Optional(id, "urlBase", "");
    config->location = Optional(id, "location", "");
    ReadDescription(id, Optional(id, "description", "normal"), config);
    if (Has(id, "newUdnsPerSecond")) {
      config->newUdnsPerSecond =
          Number(id, "newUdnsPerSecond", Required(id, "newUdnsPerSecond"), 0, 100000);
    }
    const std::string answers = Optional(id, "answersWithNewUdn", "false");
    if (answers != "true" && answers != "false")
      throw ConfigError("[" + id + "] answersWithNewUdn must be true or false");
    config->answersWithNewUdn = answers == "true";
    if (Has(id, "madeUpSenders")) {
      config->madeUpSenders = Number(id, "madeUpSenders", Required(id, "madeUpSenders"), 0, 60000);
    }
    config->madeUpFrom = Optional(id, "madeUpFrom", "");
    if (config->madeUpSenders > 0 && (config->madeUpFrom.empty() || config->newUdnsPerSecond == 0))
      throw ConfigError("[" + id + "] madeUpSenders needs madeUpFrom and newUdnsPerSecond");
    const std::string addresses = Optional(id, "madeUpAddresses", "assigned");
    if (addresses != "assigned" && addresses != "unassigned")
      throw ConfigError("[" + id + "] madeUpAddresses must be assigned or unassigned");
    config->madeUpAssigned = addresses == "assigned";
    const std::string vanish = Optional(id, "vanish", "never");
    if (vanish == "kill") {
      config->vanish = VanishKind::kKill;
    } else if (vanish == "stop") {
      config->vanish = VanishKind::kStop;
    } else if (vanish != "never") {
      throw ConfigError("[" + id + "] vanish must be kill or stop, not '" + vanish + "'");
    }
  }

  void ReadDescription(const std::string& id, const std::string& kind, DeviceConfig* config) {
    if (kind == "normal") {
      config->description = DescriptionKind::kNormal;
    } else if (kind == "endless") {
      config->description = DescriptionKind::kEndless;
    } else if (kind == "tarpit") {
      config->description = DescriptionKind::kTarpit;
    } else if (kind.rfind("redirect:", 0) == 0 && kind.size() > 9) {
      config->description = DescriptionKind::kRedirect;
      config->descriptionRedirect = kind.substr(9);
    } else if (kind.rfind("file:", 0) == 0 && kind.size() > 5) {
      config->description = DescriptionKind::kFile;
      config->descriptionFile = kind.substr(5);
    } else if (kind.rfind("status:", 0) == 0 && kind.find(':', 7) != std::string::npos) {
      const size_t colon = kind.find(':', 7);
      config->description = DescriptionKind::kStatus;
      config->descriptionStatus = Number(id, "description", kind.substr(7, colon - 7), 100, 599);
      config->descriptionBytes = Number(id, "description", kind.substr(colon + 1), 0, 1 << 30);
    } else {
      throw ConfigError("[" + id + "] description must be normal, status:CODE:BYTES, endless, " +
                        "tarpit, file:PATH or redirect:URL, not '" + kind + "'");
    }
  }

  // `count` distinct protocolInfo entries after those of `source`.
  static void AppendEntries(int count, std::string* source) {
    // With the source "x" and a count of 2 the result is
    // x,http-get:*:audio/x-tevds-0:*,http-get:*:audio/x-tevds-1:*. An empty source gets no leading
    // comma, and a count of 0 leaves the text as it was.
    for (int i = 0; i < count; ++i) {
      if (!source->empty()) *source += ',';
      *source += "http-get:*:audio/x-tevds-" + std::to_string(i) + ":*";
    }
  }

  bool Has(const std::string& group, const char* key) {
    return g_key_file_has_key(file_, group.c_str(), key, nullptr);
  }

  // Asks for the key's presence, not for content: an empty value passes here. Where a number is
  // wanted, Number then refuses the empty text.
  std::string Required(const std::string& group, const char* key) {
    if (!Has(group, key)) throw ConfigError("[" + group + "] needs the key '" + key + "'");
    return Optional(group, key, "");
  }

  // The fallback stands in for an absent key only. A friendlyName given as empty stays empty and
  // does not become the group name.
  std::string Optional(const std::string& group, const char* key, const std::string& fallback) {
    if (!Has(group, key)) return fallback;
    g_autoptr(GError) error = nullptr;
    g_autofree gchar* value = g_key_file_get_string(file_, group.c_str(), key, &error);
    // An invalid escape gives a value and an error.
    if (error != nullptr) throw ConfigError("[" + group + "] " + key + ": " + error->message);
    // The return value is built as a std::string before the gchar buffer is freed at the end of
    // the scope.
    return value;
  }

  // An absent key gives an empty list, so callers can loop over the result without asking first.
  // Items are trimmed and empty ones dropped: "a; b;" gives a and b.
  std::vector<std::string> List(const std::string& group, const char* key) {
    std::vector<std::string> items;
    if (!Has(group, key)) return items;
    g_autoptr(GError) error = nullptr;
    g_auto(GStrv) values = g_key_file_get_string_list(file_, group.c_str(), key, nullptr, &error);
    if (values == nullptr) throw ConfigError("[" + group + "] " + key + ": " + error->message);
    for (gchar** value = values; *value != nullptr; ++value) {
      // g_strstrip works in place and returns the start of the same allocation, so freeing item
      // frees the copy.
      g_autofree gchar* item = g_strstrip(g_strdup(*value));
      if (*item != 0) items.push_back(item);
    }
    return items;
  }

  // Accepts the text only when strtol used all of it and the value lies in the range, both ends
  // included: 8080 passes as a port, 8080x and 65536 do not. The callers' limits all fit an int,
  // which is what makes the final cast lossless; a new caller has to keep to that.
  static int Number(const std::string& group, const char* key, const std::string& text, long min,
                    long max) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno != 0 || value < min || value > max) {
      throw ConfigError("[" + group + "] " + key + ": '" + text + "' is not a number from " +
                        std::to_string(min) + " to " + std::to_string(max));
    }
    return static_cast<int>(value);
  }

  // MediaServer:1 with the device prefix becomes urn:schemas-upnp-org:device:MediaServer:1; a type
  // that already starts with "urn:" is left alone, which allows vendor types.
  static std::string Urn(const std::string& type, const char* prefix) {
    return type.rfind("urn:", 0) == 0 ? type : prefix + type;
  }

  static std::string RandomUdn() {
    g_autofree gchar* uuid = g_uuid_string_random();
    return std::string("uuid:") + uuid;
  }

  GKeyFile* file_;
  std::set<std::string> visiting_;
  // Incremented before use, so the first device gets index 1.
  int lastIndex_ = 0;
};

}  // namespace

// The caller's roots are assigned only after the whole file has been read; on failure they keep
// their old content. A ConfigError does not leave this function.
bool SimConfig::Load(const std::string& path, std::vector<DeviceConfig>* roots,
                     std::string* error) {
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) loadError = nullptr;
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &loadError)) {
    *error = path + ": " + loadError->message;
    return false;
  }
  try {
    *roots = Reader(file).Roots();
  } catch (const ConfigError& e) {
    *error = path + ": " + e.what();
    return false;
  }
  return true;
}
