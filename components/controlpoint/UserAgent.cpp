#include "components/controlpoint/UserAgent.h"

#include <initializer_list>

#ifndef TEVDS_VERSION
#define TEVDS_VERSION "unknown"
#endif

namespace {

const char GupnpToken[] = "GUPnP/";

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The tokens in front of GUPnP's in a server ID (all of them when it has none), but
// the product: the OS and the UDA version.
std::string SystemTokens(const std::string& serverId) {
  std::string tokens = Trimmed(serverId.substr(0, serverId.find(GupnpToken)));
  const std::string product = UserAgent::Product();
  if (tokens == product) return std::string();
  const std::string tail = " " + product;
  if (tokens.size() > tail.size() &&
      tokens.compare(tokens.size() - tail.size(), tail.size(), tail) == 0) {
    tokens.erase(tokens.size() - tail.size());
  }
  return tokens;
}

// GUPnP's token and those after it (empty when there is none).
std::string FromGupnp(const std::string& text) {
  const size_t at = text.find(GupnpToken);
  return at == std::string::npos ? std::string() : Trimmed(text.substr(at));
}

// The words, each followed by one space but the last, the empty ones left out.
std::string Joined(std::initializer_list<std::string> words) {
  std::string joined;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  return joined;
}

}  // namespace

std::string UserAgent::Product() { return std::string("tevds/") + TEVDS_VERSION; }

std::string UserAgent::ForSearch(const std::string& serverId) {
  return Joined({SystemTokens(serverId), Product(), FromGupnp(serverId)});
}

std::string UserAgent::ForHttp(const std::string& serverId, const std::string& sessionAgent) {
  const std::string gupnp = FromGupnp(sessionAgent);
  return Joined({SystemTokens(serverId), Product(), gupnp.empty() ? Trimmed(sessionAgent) : gupnp});
}

void UserAgent::Apply(GUPnPContext* context) {
  GSSDPClient* client = GSSDP_CLIENT(context);
  const char* id = gssdp_client_get_server_id(client);
  const std::string serverId = id != nullptr ? id : "";
  SoupSession* session = gupnp_context_get_session(context);
  const char* agent = soup_session_get_user_agent(session);
  soup_session_set_user_agent(session, ForHttp(serverId, agent != nullptr ? agent : "").c_str());
  gssdp_client_set_server_id(client, ForSearch(serverId).c_str());
}
