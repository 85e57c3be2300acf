// How the queries find their proxy: the system's automatic proxy where Windows has it (8.1 and
// later), else the user's own Internet Explorer settings, which the browser controls follow too.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

// The current user's settings as Internet Explorer keeps them.
struct UserProxySettings {
  bool autoDetect = false;        // "Automatically detect settings" (WPAD)
  std::u16string autoConfigUrl;   // "Use automatic configuration script" (PAC)
  std::u16string proxy, bypass;   // "Use a proxy server", with its exceptions

  bool operator==(const UserProxySettings&) const = default;
};

struct ProxyChoice {
  enum class Kind {
    Automatic,   // the session's own automatic proxy (it reads the user's settings itself)
    Default,     // the machine's WinHTTP setting, usually none: what the user asked for is direct
    Named,       // `proxy` and `bypass` for every request
    PerAddress,  // looked up per address (WPAD and/or the script), `proxy`/`bypass` when that fails
  };
  Kind kind = Kind::Default;
  std::u16string proxy, bypass;
  bool autoDetect = false;
  std::u16string autoConfigUrl;

  bool operator==(const ProxyChoice&) const = default;
};

// `automaticAvailable`: the system is Windows 8.1 or later. `user`: nothing when it could not be read.
ProxyChoice ChooseProxy(bool automaticAvailable, const std::optional<UserProxySettings>& user);

// One way of looking a proxy up for an address, in the order Internet Explorer tries them.
enum class ProxyLookup { Detect, Script };
std::vector<ProxyLookup> LookupOrder(const ProxyChoice& choice);

// What a request does.
struct ProxyRoute {
  enum class Kind {
    Session,  // nothing set on the request: the session's own way
    Direct,   // no proxy
    Proxies,  // `proxies` ("a:80;b:8080", tried in order) with `bypass`
  };
  Kind kind = Kind::Session;
  std::u16string proxies, bypass;

  bool operator==(const ProxyRoute&) const = default;
};

// The proxies of a list that serve `scheme` ("http", "https"), as WinHTTP takes them ("a:80;b:8080").
// Reads Internet Explorer's lists ("a:80; b:8080", "http=a:80;https=b:80") and a script's answer
// ("PROXY a:80; PROXY b:80; DIRECT"); entries WinHTTP cannot use (SOCKS, other schemes) are left out.
std::u16string ProxiesFor(std::u16string_view list, std::u16string_view scheme);

// A lookup's answer: the proxy list it named, or empty for DIRECT. Nothing: the lookup failed.
using LookupAnswer = std::optional<std::u16string>;

// The route of a request to an address of `scheme`: each lookup of LookupOrder in turn until one
// answers (DIRECT goes direct even with a fixed proxy set), else the fixed proxy, else the session.
ProxyRoute ChooseRoute(const ProxyChoice& choice, std::u16string_view scheme,
                       const std::function<LookupAnswer(ProxyLookup)>& lookUp);

// The user's settings, read again when they may have changed: before a request, once the last
// reading is older than kSettingsReuseMs. A registry read costs well under a millisecond; the
// interval only spares a burst of requests.
class ProxySettingsReading {
 public:
  static constexpr uint64_t kSettingsReuseMs = 2000;
  bool Due(uint64_t nowMs) const { return !readAt_ || nowMs - *readAt_ >= kSettingsReuseMs; }
  // Keeps a reading's choice; true when it differs from the one before (earlier lookups are stale).
  bool Update(ProxyChoice choice, uint64_t nowMs);
  const ProxyChoice& choice() const { return choice_; }

 private:
  std::optional<uint64_t> readAt_;
  ProxyChoice choice_;
};

}  // namespace qr
