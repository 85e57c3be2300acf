// The queries' proxy on Windows: which session the queries open and, before each request, the
// route the user's current settings give it (ChooseRoute), set on the request.
#pragma once
#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

#include "query/proxy_choice.h"
#include "win/handles_win.h"

namespace qr {

using InternetHandle = UniqueAny<HINTERNET, WinHttpCloseHandle>;

class QueryProxy {
 public:
  // The system's version and the current user's settings (both from the registry: quick).
  static QueryProxy ForCurrentUser();
  QueryProxy(bool automaticAvailable, const std::optional<UserProxySettings>& user);

  // A session of `flags` that reaches the network the way the choice at this moment says.
  InternetHandle OpenSession(const wchar_t* agent, DWORD flags);
  // Reads the user's settings again when they may have changed, looks the proxy up where they
  // name detection or a script, and sets the route on `request`. Blocks while a script is
  // fetched: worker thread only.
  void ApplyTo(HINTERNET request, const std::wstring& address);

 private:
  LookupAnswer LookUp(ProxyLookup how, const std::wstring& address);

  bool automatic_;
  ProxySettingsReading settings_;
  bool sessionNamed_ = false;   // the session was opened with a fixed proxy of its own
  InternetHandle resolver_;     // synchronous, as the lookup call wants; opened at first use
  struct Remembered {
    std::wstring origin;
    ULONGLONG at = 0;
    ProxyRoute route;
  };
  std::optional<Remembered> last_;
  std::wstring applied_, appliedBypass_;  // the last request's proxy strings  // the queries go to one host: one remembered route is enough
};

}  // namespace qr
