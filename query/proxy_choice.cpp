#include "query/proxy_choice.h"

namespace qr {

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
    // As Internet Explorer does: the script first, the fixed proxy when no script answers.
    choice.kind = ProxyChoice::Kind::PerAddress;
    choice.autoDetect = user->autoDetect;
    choice.autoConfigUrl = user->autoConfigUrl;
  } else if (!user->proxy.empty()) {
    choice.kind = ProxyChoice::Kind::Named;
  }
  return choice;
}

}  // namespace qr
