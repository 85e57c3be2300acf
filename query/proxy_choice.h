// How the queries find their proxy: the system's automatic proxy where Windows has it (8.1 and
// later), else the user's own Internet Explorer settings, which the browser controls follow too.
#pragma once
#include <optional>
#include <string>

namespace qr {

// The current user's settings as Internet Explorer keeps them.
struct UserProxySettings {
  bool autoDetect = false;        // "Automatically detect settings" (WPAD)
  std::u16string autoConfigUrl;   // "Use automatic configuration script" (PAC)
  std::u16string proxy, bypass;   // "Use a proxy server", with its exceptions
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

}  // namespace qr
