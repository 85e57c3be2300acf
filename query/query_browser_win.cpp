#include "query/query_browser_win.h"

#include <winhttp.h>

#include <atomic>
#include <thread>
#include <utility>

#include "win/browser_window_win.h"
#include "query/error_page.h"
#include "base/codepage_win.h"
#include "base/u16.h"
#include "query/document_page.h"
#include "query/extraction.h"

namespace qr {
namespace {

constexpr UINT kCompletionMessage = WM_APP + 17;
constexpr int kTimeoutMs = 15000;
constexpr size_t kBodyCap = 16u << 20;

struct CloseInternet {
  void operator()(HINTERNET h) const { (void)WinHttpCloseHandle(h); }  // nothing to do on failure
};
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET v) : h(v) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (h) CloseInternet{}(h);
  }
};

// What a worker hands to the GUI thread.
struct Fetched {
  unsigned generation = 0;
  std::string body;
  std::string contentType;
};

// A loaded page as the GUI thread receives it: built on the worker, so a large page never blocks
// the window; null only when not even the error page could be built (out of memory).
struct Loaded {
  unsigned generation = 0;
  std::unique_ptr<Page> document;
};

std::unique_ptr<Page> BuildDocument(Fetched& fetched) {
  static const WinCharsetDecoder decoder;  // stateless, shared by the workers
  try {
    return ParsePage(fetched.body, fetched.contentType, decoder);
  } catch (const std::exception&) {
    // Out of memory on a huge page: show the error page rather than an older query's answer.
    fetched.body.clear();
    fetched.body.shrink_to_fit();
    try {
      return ParsePage(ErrorPageHtml(u"页面过大，无法显示。"), "text/html; charset=utf-8", decoder);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
}

std::u16string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT: return u"连接超时：服务器在 15 秒内没有应答。";
    case ERROR_WINHTTP_CANNOT_CONNECT: return u"无法连接到服务器：连接被拒绝或服务器不可达。";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return u"找不到服务器：无法解析主机名。";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL: return u"地址无效，无法打开。";
    case ERROR_WINHTTP_CONNECTION_ERROR: return u"与服务器的连接意外中断。";
    case ERROR_WINHTTP_REDIRECT_FAILED: return u"页面重定向失败。";
    default: return u"无法显示此页：网络请求失败（错误 " + U16(std::to_string(error)) + u"）。";
  }
}

std::string QueryHeader(HINTERNET request, DWORD info) {
  DWORD size = 0;
  (void)WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                            WINHTTP_NO_HEADER_INDEX);  // only sizes the buffer
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  value.resize(size / sizeof(wchar_t));
  return Utf8(U(value));
}

// One GET; the result is the page to show (the body, or the error page). Stops early once
// `cancelled` is set, as nobody will look at the result any more.
Fetched Fetch(const std::wstring& address, const std::atomic<bool>& cancelled) {
  Fetched out;
  auto fail = [&out](const std::u16string& what) {
    out.body = ErrorPageHtml(what);
    out.contentType = "text/html; charset=utf-8";
    return out;
  };
  if (address.empty()) return fail(u"地址为空，没有可打开的页面。");

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  wchar_t host[256] = {};
  std::wstring path(address.size() + 1, L'\0');
  parts.lpszHostName = host;
  parts.dwHostNameLength = ARRAYSIZE(host);
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = static_cast<DWORD>(path.size());
  std::wstring extra(address.size() + 1, L'\0');
  parts.lpszExtraInfo = extra.data();
  parts.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  if (!WinHttpCrackUrl(address.c_str(), static_cast<DWORD>(address.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
    return fail(u"地址无效，无法打开：" + U(address));
  std::wstring object = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty()) object = L"/";

  InternetHandle session(WinHttpOpen(L"QingheRide/1.00", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session.h) return fail(ErrorText(GetLastError()));
  if (!WinHttpSetTimeouts(session.h, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs))
    return fail(ErrorText(GetLastError()));
  InternetHandle connection(WinHttpConnect(session.h, std::wstring(host, parts.dwHostNameLength).c_str(),
                                           parts.nPort, 0));
  if (!connection.h) return fail(ErrorText(GetLastError()));
  InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", object.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request.h) return fail(ErrorText(GetLastError()));
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr))
    return fail(ErrorText(GetLastError()));

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    status = 0;
  out.contentType = QueryHeader(request.h, WINHTTP_QUERY_CONTENT_TYPE);

  char chunk[16384];
  for (;;) {
    if (cancelled.load()) return out;
    DWORD got = 0;
    if (!WinHttpReadData(request.h, chunk, sizeof chunk, &got)) return fail(ErrorText(GetLastError()));
    if (got == 0) break;
    const size_t room = kBodyCap - out.body.size();
    out.body.append(chunk, got < room ? got : room);
    if (out.body.size() >= kBodyCap) break;  // the rest of a huge page is not read
  }
  if (status >= 400 && out.body.empty())
    return fail(u"服务器返回错误 HTTP " + U16(std::to_string(status)) + u"，页面为空。");
  return out;
}

}  // namespace

struct QueryBrowser::Impl : BrowserWindowHandler {
  HWND hwnd = nullptr;
  DocumentCompleteHandler handler;
  unsigned generation = 0;
  // Cancel flag of the navigation in flight; the worker keeps its own reference.
  std::shared_ptr<std::atomic<bool>> inFlight;
  std::unique_ptr<Page> document;

  ~Impl() override {
    if (inFlight) inFlight->store(true);
    if (hwnd) {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      (void)DestroyWindow(hwnd);  // the parent may have destroyed it already
    }
  }

  LRESULT OnBrowserMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != kCompletionMessage) return DefWindowProcW(h, msg, wp, lp);
    std::unique_ptr<Loaded> loaded(reinterpret_cast<Loaded*>(lp));
    if (loaded->generation != generation) return 0;  // superseded by a newer Navigate
    inFlight.reset();
    if (!loaded->document) return 0;
    document = std::move(loaded->document);
    if (document && handler) handler(*document);
    return 0;
  }
};

QueryBrowser::QueryBrowser() : impl_(std::make_unique<Impl>()) {}
QueryBrowser::~QueryBrowser() = default;

bool QueryBrowser::Create(HWND parent, int id, const RECT& place) {
  impl_->hwnd = CreateBrowserWindow(parent, id, place, false, impl_.get());
  return impl_->hwnd != nullptr;
}

void QueryBrowser::OnDocumentComplete(DocumentCompleteHandler handler) {
  impl_->handler = std::move(handler);
}

void QueryBrowser::Navigate(const std::wstring& address) {
  if (impl_->inFlight) impl_->inFlight->store(true);
  const unsigned generation = ++impl_->generation;
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  impl_->inFlight = cancelled;
  HWND target = impl_->hwnd;
  // Detached: the worker owns everything it touches and ends within the time-outs.
  try {
    std::thread([address, generation, cancelled, target] {
      try {
        Fetched fetched = Fetch(address, *cancelled);
        if (cancelled->load()) return;
        auto loaded = std::make_unique<Loaded>();
        loaded->generation = generation;
        loaded->document = BuildDocument(fetched);
        if (cancelled->load()) return;
        if (PostMessageW(target, kCompletionMessage, 0, reinterpret_cast<LPARAM>(loaded.get())))
          (void)loaded.release();  // the window now owns it
      } catch (const std::exception&) {
        // Out of memory: this navigation never completes, as with a failed Navigate.
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the navigation fails silently, as the caller expects of Navigate.
  }
}

const Page* QueryBrowser::Document() const { return impl_->document.get(); }
HWND QueryBrowser::hwnd() const { return impl_->hwnd; }

}  // namespace qr
