// The queries' proxy on Windows: which session the queries open and, where the user's settings
// name a script or detection, the proxy looked up for an address and set on its request.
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
  explicit QueryProxy(ProxyChoice choice) : choice_(std::move(choice)) {}

  const ProxyChoice& choice() const { return choice_; }
  // A session of `flags` that reaches the network the way the choice says.
  InternetHandle OpenSession(const wchar_t* agent, DWORD flags) const;
  // For a per-address choice: looks the proxy up and sets it on `request`; where no lookup
  // answers, the session's own proxy stays. Blocks while a script is fetched: worker thread only.
  void ApplyTo(HINTERNET request, const std::wstring& address);

 private:
  struct Lookup {
    std::wstring origin;
    ULONGLONG at = 0;
    bool found = false;
    std::wstring proxy, bypass;
  };
  bool LookUp(const std::wstring& address, Lookup& out);

  ProxyChoice choice_;
  InternetHandle resolver_;     // synchronous, as the lookup call wants; opened at first use
  std::optional<Lookup> last_;  // the queries go to one host: one remembered answer is enough
};

}  // namespace qr
