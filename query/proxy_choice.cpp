#include "query/proxy_choice.h"

namespace qr {
namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char16_t c = s[i] >= u'A' && s[i] <= u'Z' ? static_cast<char16_t>(s[i] + 32) : s[i];
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

ProxyChoice ChooseProxy(bool automaticAvailable, const std::optional<UserProxySettings>& user) {
  ProxyChoice choice;
  if (automaticAvailable) {
    choice.kind = ProxyChoice::Kind::Automatic;
    return choice;
  }
  if (!user) return choice;
  choice.proxy = user->proxy;
  if (!user->proxy.empty()) choice.bypass = user->bypass;
  if (user->autoDetect || !user->autoConfigUrl.empty()) {
    // Looked up per address (LookupOrder), the fixed proxy when no lookup answers.
    choice.kind = ProxyChoice::Kind::PerAddress;
    choice.autoDetect = user->autoDetect;
    choice.autoConfigUrl = user->autoConfigUrl;
  } else if (!user->proxy.empty()) {
    choice.kind = ProxyChoice::Kind::Named;
  }
  return choice;
}

std::vector<ProxyLookup> LookupOrder(const ProxyChoice& choice) {
  std::vector<ProxyLookup> order;
  if (choice.kind != ProxyChoice::Kind::PerAddress) return order;
  if (choice.autoDetect) order.push_back(ProxyLookup::Detect);
  if (!choice.autoConfigUrl.empty()) order.push_back(ProxyLookup::Script);
  return order;
}

std::u16string ProxiesFor(std::u16string_view list, std::u16string_view scheme) {
  std::u16string out;
  while (!list.empty()) {
    const size_t end = list.find_first_of(u";");
    std::u16string_view entry = Trim(list.substr(0, end));
    list = end == std::u16string_view::npos ? std::u16string_view{} : list.substr(end + 1);
    // A script's answer: "PROXY host:port", "HTTP host:port", "HTTPS host:port", "DIRECT", "SOCKS …".
    if (StartsWithNoCase(entry, u"proxy ") || StartsWithNoCase(entry, u"http ")) {
      entry = Trim(entry.substr(entry.find(u' ')));
    } else if (StartsWithNoCase(entry, u"https ")) {
      if (scheme != u"https") continue;  // a TLS proxy serves secure requests only
      entry = Trim(entry.substr(entry.find(u' ')));
    } else if (entry.find(u' ') != std::u16string_view::npos || StartsWithNoCase(entry, u"direct")) {
      continue;  // DIRECT, SOCKS and anything else WinHTTP cannot go through
    }
    // Internet Explorer's per-scheme form: "http=host:port".
    if (const size_t eq = entry.find(u'='); eq != std::u16string_view::npos) {
      std::u16string_view to = Trim(entry.substr(0, eq));
      if (to.size() != scheme.size() || !StartsWithNoCase(to, scheme)) continue;
      entry = Trim(entry.substr(eq + 1));
    }
    if (StartsWithNoCase(entry, u"http://")) entry.remove_prefix(7);
    if (entry.empty()) continue;
    if (!out.empty()) out += u';';
    out += entry;
  }
  return out;
}

ProxyRoute ChooseRoute(const ProxyChoice& choice, std::u16string_view scheme,
                       const std::function<LookupAnswer(ProxyLookup)>& lookUp) {
  ProxyRoute route;
  for (ProxyLookup step : LookupOrder(choice)) {
    const LookupAnswer answer = lookUp(step);
    if (!answer) continue;  // failed: the next way, as Internet Explorer goes on
    route.proxies = ProxiesFor(*answer, scheme);
    // A script that names only proxies the request cannot use means direct as well.
    route.kind = route.proxies.empty() ? ProxyRoute::Kind::Direct : ProxyRoute::Kind::Proxies;
    return route;
  }
  if (choice.kind != ProxyChoice::Kind::Named && choice.kind != ProxyChoice::Kind::PerAddress) return route;
  route.proxies = ProxiesFor(choice.proxy, scheme);
  if (route.proxies.empty()) {
    // "Use a proxy server" with none for this scheme (or only "socks="): direct.
    route.kind = choice.proxy.empty() ? ProxyRoute::Kind::Session : ProxyRoute::Kind::Direct;
    return route;
  }
  route.kind = ProxyRoute::Kind::Proxies;
  route.bypass = choice.bypass;
  return route;
}

bool ProxySettingsReading::Update(ProxyChoice choice, uint64_t nowMs) {
  const bool changed = readAt_ && choice != choice_;
  readAt_ = nowMs;
  choice_ = std::move(choice);
  return changed;
}

}  // namespace qr
