// Query round trip: 查询 pressed to the result text, for answer pages of 20 KB, 200 KB and 2 MB from
// the reference service, against a bare WinHTTP fetch of the same page by this process. The
// program's fixed request path reaches /fault/page through a loopback relay that both share.
// A WM_NULL probe watches the program's GUI thread throughout.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include "bench_common.h"
#include "driver/loopback_faults.h"
#include "driver/poll.h"
#include "driver/probe_faults.h"

namespace bench {
namespace {

struct Internet {
  HINTERNET h;
  ~Internet() {
    if (h) (void)WinHttpCloseHandle(h);  // nothing to do on failure
  }
};

// One GET of http://127.0.0.1:port/path as the program makes it (a session per request, 16 KB
// reads); milliseconds, or nothing on failure.
std::optional<double> BareFetch(unsigned port, const wchar_t* path, size_t* bytes) {
  const double t0 = e2e::NowMs();
  Internet session{WinHttpOpen(L"qr-bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session.h) return std::nullopt;
  Internet connection{WinHttpConnect(session.h, L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0)};
  if (!connection.h) return std::nullopt;
  Internet request{WinHttpOpenRequest(connection.h, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, 0)};
  if (!request.h || !WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr))
    return std::nullopt;
  std::string body;
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(request.h, chunk, sizeof chunk, &got)) return std::nullopt;
    if (got == 0) break;
    body.append(chunk, got);
  }
  *bytes = body.size();
  return e2e::NowMs() - t0;
}

// The result text of a /fault/page answer of `kb` KB as the line mode makes it, set into a visible
// multi-line edit box of this process: the share of the round trip that the text box alone costs.
double EditBoxMs(int kb) {
  std::wstring text;
  const size_t lines = (static_cast<size_t>(kb) << 10) / 29;  // 29 GBK bytes per filler line
  text.reserve(lines * 24);
  for (size_t i = 0; i < lines; ++i) text += L"填充文字→0123456789→站名\r\n\r\n";
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                              ES_AUTOVSCROLL | ES_READONLY, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  if (!edit) return -1;
  std::vector<double> took;
  for (int i = 0; i < 5; ++i) {
    (void)SetWindowTextW(edit, L"");
    const double t0 = e2e::NowMs();
    (void)SetWindowTextW(edit, text.c_str());  // timed; the length read back below checks it
    took.push_back(e2e::NowMs() - t0);
  }
  const bool whole = GetWindowTextLengthW(edit) == static_cast<int>(text.size());
  (void)DestroyWindow(edit);  // this process's own window
  return whole ? Median(took) : -1;
}

}  // namespace

void QueryBench(const Options& o) {
  e2e::FaultServer relay;
  if (!relay.ok()) {
    std::printf("query: no loopback relay\n");
    return;
  }
  ScratchCopy copy(L"QingheRide.exe", IniWith(relay.host(), Loopback(o.servicePort)));
  std::optional<Child> child = copy.ok() ? Child::Start(copy) : std::nullopt;
  HWND main = nullptr;
  if (!child || !e2e::WaitFor([&] { return (main = ReadyMainWindow(child->pid())) != nullptr; }, 15000)) {
    std::printf("query: the program did not start\n");
    return;
  }
  PrepareLineQuery(main);
  struct Size {
    const char* name;
    int kb;
  };
  const Size sizes[] = {{"20 KB", 20}, {"200 KB", 200}, {"2 MB", 2048}};
  std::vector<std::vector<std::string>> rows;
  for (const Size& s : sizes) {
    relay.Answer(e2e::RelayTo(o.servicePort, "/fault/page?kb=" + std::to_string(s.kb)));
    const std::wstring path = L"/search.php?p=1&cid=6&q=1&k=pp";
    size_t bytes = 0;
    // Warm both paths once.
    (void)BareFetch(relay.port(), path.c_str(), &bytes);
    (void)TimedQuery(main, 15000);
    std::vector<double> app, fetch;
    int failed = 0;
    e2e::ResponsivenessProbe probe(main, 5, 5000);
    for (int i = 0; i < o.runs; ++i) {
      const std::optional<double> f = BareFetch(relay.port(), path.c_str(), &bytes);
      const std::optional<double> q = TimedQuery(main, 15000);
      if (!f || !q) {
        ++failed;
        continue;
      }
      fetch.push_back(*f);
      app.push_back(*q);
    }
    const double slowest = probe.Stop();
    rows.push_back({std::string(s.name) + " (" + std::to_string(bytes) + " B)" +
                        (failed ? ", " + std::to_string(failed) + " failed" : ""),
                    Fixed(Median(fetch), 1), Fixed(Median(app), 1), Fixed(Median(app) - Median(fetch), 1),
                    Fixed(Median(fetch) > 0 ? Median(app) / Median(fetch) : 0, 2), Fixed(slowest, 1),
                    std::to_string(probe.probes()), Fixed(EditBoxMs(s.kb), 1)});
  }
  PrintTable("Query round trip (median of " + std::to_string(o.runs) +
                 " runs per size, alternating with the bare fetch; goal at 200 KB: <= 50 ms above the fetch, "
                 "WM_NULL answered within 100 ms throughout)",
             {"page", "bare WinHTTP fetch ms", "查询 to result ms", "difference ms", "ratio", "slowest WM_NULL ms",
              "probes", "its text into an edit box alone ms"},
             rows);
}

}  // namespace bench
