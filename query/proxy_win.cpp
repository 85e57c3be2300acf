#include "query/proxy_win.h"

#include <versionhelpers.h>

#include "base/codepage_win.h"

namespace qr {
namespace {

// Detection and scripts cost seconds when nothing answers: one lookup per origin serves this long
// (or until the settings change).
constexpr ULONGLONG kLookupReuseMs = 5 * 60 * 1000;
constexpr int kLookupTimeoutMs = 5000;

// The strings of the user's settings belong to the caller, who frees them with GlobalFree.
std::u16string TakeGlobal(LPWSTR text) {
  if (!text) return {};
  std::u16string out = U(text);
  (void)GlobalFree(text);  // returns nullptr on success; nothing to do otherwise
  return out;
}

std::optional<UserProxySettings> ReadUserSettings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&ie)) return std::nullopt;
  UserProxySettings user;
  user.autoDetect = ie.fAutoDetect != FALSE;
  user.autoConfigUrl = TakeGlobal(ie.lpszAutoConfigUrl);
  user.proxy = TakeGlobal(ie.lpszProxy);
  user.bypass = TakeGlobal(ie.lpszProxyBypass);
  return user;
}

// "http://host:port" of an address: what a proxy script's answer depends on in practice.
std::wstring OriginOf(const std::wstring& address) {
  const size_t scheme = address.find(L"://");
  const size_t path = scheme == std::wstring::npos ? std::wstring::npos : address.find(L'/', scheme + 3);
  return address.substr(0, path);
}

}  // namespace

QueryProxy QueryProxy::ForCurrentUser() {
  // With the supported-OS entries of the manifest this answers truthfully on 8.1 and later.
  const bool automatic = IsWindows8Point1OrGreater();
  return QueryProxy(automatic, automatic ? std::nullopt : ReadUserSettings());
}

QueryProxy::QueryProxy(bool automaticAvailable, const std::optional<UserProxySettings>& user)
    : automatic_(automaticAvailable) {
  (void)settings_.Update(ChooseProxy(automaticAvailable, user), GetTickCount64());  // the first reading
}

InternetHandle QueryProxy::OpenSession(const wchar_t* agent, DWORD flags) {
  const ProxyChoice& choice = settings_.choice();
  switch (choice.kind) {
    case ProxyChoice::Kind::Automatic:
      return InternetHandle(
          WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, flags));
    case ProxyChoice::Kind::Named:
    case ProxyChoice::Kind::PerAddress:
      if (!choice.proxy.empty()) {
        // Also set on each request (ApplyTo); the session's own is what a refused option leaves.
        const std::wstring proxy = W(ProxiesFor(choice.proxy, u"http")), bypass = W(choice.bypass);
        sessionNamed_ = !proxy.empty();
        if (sessionNamed_)
          return InternetHandle(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                            bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), flags));
      }
      break;
    case ProxyChoice::Kind::Default: break;
  }
  return InternetHandle(
      WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, flags));
}

LookupAnswer QueryProxy::LookUp(ProxyLookup how, const std::wstring& address) {
  if (!resolver_) {
    resolver_.reset(WinHttpOpen(L"QingheRide/1.00", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    if (!resolver_) return std::nullopt;
    // Unbounded waits on a script's server would hold every query: a refusal keeps the defaults.
    (void)WinHttpSetTimeouts(resolver_.get(), kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs);
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  const std::wstring script = W(settings_.choice().autoConfigUrl);
  if (how == ProxyLookup::Script) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  WINHTTP_PROXY_INFO info{};
  // Without the user's logon first; with it only when the script's server asks (the documented order).
  options.fAutoLogonIfChallenged = FALSE;
  BOOL ok = WinHttpGetProxyForUrl(resolver_.get(), address.c_str(), &options, &info);
  if (!ok && GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    ok = WinHttpGetProxyForUrl(resolver_.get(), address.c_str(), &options, &info);
  }
  if (!ok) return std::nullopt;
  std::u16string proxies = TakeGlobal(info.lpszProxy);
  (void)TakeGlobal(info.lpszProxyBypass);  // a script's answer carries no exceptions
  if (info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY) proxies.clear();  // DIRECT
  return proxies;
}

void QueryProxy::ApplyTo(HINTERNET request, const std::wstring& address) {
  if (automatic_) return;  // the session's automatic proxy reads the settings itself
  const ULONGLONG now = GetTickCount64();
  if (settings_.Due(now)) {
    // An unreadable moment keeps what was read before.
    const std::optional<UserProxySettings> user = ReadUserSettings();
    const ProxyChoice choice = user ? ChooseProxy(false, user) : settings_.choice();
    if (settings_.Update(choice, now)) last_.reset();  // changed: remembered lookups are stale
  }
  const ProxyChoice& choice = settings_.choice();
  const std::u16string scheme = address.rfind(L"https://", 0) == 0 ? u"https" : u"http";
  ProxyRoute route;
  if (LookupOrder(choice).empty()) {
    route = ChooseRoute(choice, scheme, [](ProxyLookup) { return LookupAnswer{}; });
  } else {
    const std::wstring origin = OriginOf(address);
    if (!last_ || last_->origin != origin || now - last_->at > kLookupReuseMs) {
      Remembered fresh{origin, now, {}};
      try {
        fresh.route = ChooseRoute(choice, scheme, [&](ProxyLookup how) { return LookUp(how, address); });
      } catch (const std::exception&) {
        fresh.route = ChooseRoute(choice, scheme, [](ProxyLookup) { return LookupAnswer{}; });
      }
      last_ = std::move(fresh);
    }
    route = last_->route;
  }
  // The session's own way is the user's only while it holds no proxy the settings have since dropped.
  if (route.kind == ProxyRoute::Kind::Session && sessionNamed_) route.kind = ProxyRoute::Kind::Direct;
  if (route.kind == ProxyRoute::Kind::Session) return;
  // Kept until the next request: a WinHTTP that keeps the pointers rather than copies still reads them.
  applied_ = W(route.proxies);
  appliedBypass_ = W(route.bypass);
  std::wstring& proxies = applied_;
  std::wstring& bypass = appliedBypass_;
  WINHTTP_PROXY_INFO info{};
  if (route.kind == ProxyRoute::Kind::Direct) {
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NO_PROXY;
  } else {
    info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
    info.lpszProxy = proxies.data();  // WinHTTP tries the list's entries in order
    info.lpszProxyBypass = bypass.empty() ? nullptr : bypass.data();
  }
  // Refused, the request goes the session's way.
  (void)WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

}  // namespace qr
