#include "query/proxy_win.h"

#include <versionhelpers.h>

#include "base/codepage_win.h"

namespace qr {
namespace {

// Detection and scripts cost seconds when nothing answers: one lookup per origin serves this long.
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
  return QueryProxy(ChooseProxy(IsWindows8Point1OrGreater(), ReadUserSettings()));
}

InternetHandle QueryProxy::OpenSession(const wchar_t* agent, DWORD flags) const {
  switch (choice_.kind) {
    case ProxyChoice::Kind::Automatic:
      return InternetHandle(
          WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, flags));
    case ProxyChoice::Kind::Named:
    case ProxyChoice::Kind::PerAddress:
      if (!choice_.proxy.empty()) {
        const std::wstring proxy = W(choice_.proxy), bypass = W(choice_.bypass);
        return InternetHandle(WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                          bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), flags));
      }
      break;
    case ProxyChoice::Kind::Default: break;
  }
  return InternetHandle(
      WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, flags));
}

bool QueryProxy::LookUp(const std::wstring& address, Lookup& out) {
  if (!resolver_) {
    resolver_.reset(WinHttpOpen(L"QingheRide/1.00", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    if (!resolver_) return false;
    // Unbounded waits on a script's server would hold every query: a refusal keeps the defaults.
    (void)WinHttpSetTimeouts(resolver_.get(), kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs, kLookupTimeoutMs);
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  const std::wstring script = W(choice_.autoConfigUrl);
  if (!script.empty()) {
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
  if (!ok) return false;
  out.found = info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy;
  out.proxy = W(TakeGlobal(info.lpszProxy));  // "DIRECT" from the script: no proxy, found = false
  out.bypass = W(TakeGlobal(info.lpszProxyBypass));
  return true;
}

void QueryProxy::ApplyTo(HINTERNET request, const std::wstring& address) {
  if (choice_.kind != ProxyChoice::Kind::PerAddress) return;
  const std::wstring origin = OriginOf(address);
  const ULONGLONG now = GetTickCount64();
  if (!last_ || last_->origin != origin || now - last_->at > kLookupReuseMs) {
    Lookup lookup;
    lookup.origin = origin;
    lookup.at = now;
    bool answered = false;
    try {
      answered = LookUp(address, lookup);
    } catch (const std::exception&) {
    }
    if (!answered) lookup.found = false;
    last_ = std::move(lookup);
  }
  if (!last_->found) return;  // the session's fixed proxy (or none) stays
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = last_->proxy.data();
  info.lpszProxyBypass = last_->bypass.empty() ? nullptr : last_->bypass.data();
  // Refused, the request goes the session's way, as when no script answers.
  (void)WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info);
}

}  // namespace qr
