// One GET within a deadline, cancellable: the page's body, or the text that says why there is
// none. WinHTTP, asynchronous underneath, so a stalled server never holds the caller past the
// deadline or a cancel; one session, through the user's proxy, serves every fetch.
#pragma once
#include <windows.h>

#include <chrono>
#include <string>

#include "query/proxy_win.h"

namespace qr {

// The whole page (connect, headers and body) must arrive within this budget.
inline constexpr std::chrono::seconds kPageBudget{15};

struct FetchedPage {
  std::string body;         // only when `failure` is empty
  std::string contentType;  // likewise
  std::u16string failure;   // why there is no page, for the error page; empty when there is one
  DWORD error = 0;          // the WinHTTP error of a failed send or response, else 0
};

class PageFetcher {
 public:
  // Opens the session with the current user's proxy settings (quick: the registry only).
  PageFetcher();
  PageFetcher(const PageFetcher&) = delete;
  PageFetcher& operator=(const PageFetcher&) = delete;

  // Blocks until the page is in, `deadline` has passed or `cancelled` (an event) is set; one
  // caller at a time (the proxy lookup is not shared).
  FetchedPage Get(const std::wstring& address, std::chrono::steady_clock::time_point deadline, HANDLE cancelled);

 private:
  QueryProxy proxy_;
  InternetHandle session_;  // null when it could not be opened: every fetch then fails with
  DWORD sessionError_ = 0;  // this error
};

}  // namespace qr
