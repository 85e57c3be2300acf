#include "query/query_browser_win.h"

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "win/browser_window_win.h"
#include "win/handles_win.h"
#include "query/error_page.h"
#include "base/codepage_win.h"
#include "base/u16.h"
#include "query/document_page.h"
#include "query/extraction.h"
#include "query/proxy_win.h"

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;

constexpr UINT kCompletionMessage = WM_APP + 17;
// The whole page (connect, headers and body) must arrive within this budget.
constexpr std::chrono::seconds kBudget{15};
constexpr int kBudgetMs = static_cast<int>(std::chrono::milliseconds(kBudget).count());
constexpr size_t kBodyCap = 16u << 20;
constexpr DWORD kReadChunk = 16384;

using EventHandle = UniqueHandle;

// One Navigate: the address, its deadline and its cancel flag. Shared by the GUI thread, which
// cancels it once a newer Navigate supersedes it, and the worker, which waits on the flag.
struct Navigation {
  unsigned generation;
  std::wstring address;
  Clock::time_point deadline = Clock::now() + kBudget;
  EventHandle cancelled{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // manual reset: stays set

  Navigation(unsigned g, std::wstring a) : generation(g), address(std::move(a)) {}
  bool Usable() const { return static_cast<bool>(cancelled); }
  void Cancel() const {
    // Were it refused, the worker runs on to the deadline and the newer generation drops its result.
    (void)SetEvent(cancelled.get());
  }
  bool IsCancelled() const { return WaitForSingleObject(cancelled.get(), 0) == WAIT_OBJECT_0; }
};

// The outcome of the one WinHTTP operation in flight on a request, written by WinHTTP's callback.
// WinHTTP holds a share until the request's closing notice, so an operation still pending when
// the worker gives up (a stalled read writing into `buffer`) never touches freed memory.
struct RequestState {
  EventHandle completed{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<DWORD> status{0};
  std::atomic<DWORD> error{0};
  std::atomic<DWORD> bytes{0};
  std::vector<char> buffer = std::vector<char>(kReadChunk);
};
using RequestShare = std::shared_ptr<RequestState>;

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (!context) return;  // the session's and the connections' notices
  auto* share = reinterpret_cast<RequestShare*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    delete share;  // the last notice for this request
    return;
  }
  RequestState& state = **share;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: state.bytes.store(0); break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: state.bytes.store(*static_cast<const DWORD*>(info)); break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: state.bytes.store(length); break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      state.error.store(static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError);
      break;
    default: return;  // not the end of an operation
  }
  state.status.store(status);
  // Were it refused, the worker's wait ends at the deadline with the time-out page.
  (void)SetEvent(state.completed.get());
}

// Hands `result` to the window's thread, which takes ownership from lParam; when the message
// cannot be posted (window gone, queue full) nobody would receive it, so it is freed here.
template <typename T>
bool PostOwned(HWND window, UINT message, std::unique_ptr<T> result) {
  if (!PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(result.get()))) return false;
  (void)result.release();  // now the window's
  return true;
}

// What the fetch hands to the document builder.
struct Fetched {
  std::string body;
  std::string contentType;
  DWORD error = 0;  // the WinHTTP error behind an error page
};

// A loaded page as the GUI thread receives it: built on the worker, so a large page never blocks
// the window; null only when not even the error page could be built (out of memory).
struct Loaded {
  unsigned generation = 0;
  std::unique_ptr<Page> document;
  std::u16string notice;  // shown instead of a document when not empty
};

std::unique_ptr<Page> BuildDocument(Fetched& fetched) {
  static const WinCharsetDecoder decoder;  // stateless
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
    case ERROR_WINHTTP_TIMEOUT:
      return u"连接超时：服务器在 " + U16(std::to_string(kBudget.count())) + u" 秒内没有应答。";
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

// One asynchronous request of a navigation, driven by the worker one operation at a time. The
// worker only ever waits on events, so a newer Navigate or the deadline frees it at once, however
// the server behaves; closing the request (its destructor) abandons whatever is still pending.
class Request {
 public:
  Request(const Navigation& navigation, HINTERNET connection, const std::wstring& object, bool secure)
      : navigation_(navigation) {
    if (!state_->completed) return;
    InternetHandle request(WinHttpOpenRequest(connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return;
    auto share = std::make_unique<RequestShare>(state_);
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(share.get());
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context)) return;
    (void)share.release();  // WinHTTP's now, freed at the request's closing notice
    context_ = context;
    request_ = std::move(request);
  }

  bool ok() const { return static_cast<bool>(request_); }
  HINTERNET get() const { return request_.get(); }
  DWORD error() const { return error_; }

  bool Send() {
    return Started(WinHttpSendRequest(request_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                      0, context_));
  }
  bool ReceiveResponse() { return Started(WinHttpReceiveResponse(request_.get(), nullptr)); }
  // The number of bytes that can be read without waiting; 0 at the end of the body.
  bool DataAvailable(DWORD* count) {
    if (!Started(WinHttpQueryDataAvailable(request_.get(), nullptr))) return false;
    *count = state_->bytes.load();
    return true;
  }
  // Reads at most `wanted` bytes (no more than available, so the read never waits) into `out`.
  bool Read(DWORD wanted, std::string& out, size_t room) {
    wanted = std::min<DWORD>({wanted, static_cast<DWORD>(state_->buffer.size()), static_cast<DWORD>(room)});
    if (!Started(WinHttpReadData(request_.get(), state_->buffer.data(), wanted, nullptr))) return false;
    out.append(state_->buffer.data(), std::min<size_t>(state_->bytes.load(), wanted));
    return true;
  }

 private:
  // Waits for the end of the operation just started; false, with error_ set, when it failed, was
  // cancelled or ran past the navigation's deadline.
  bool Started(BOOL started) {
    if (!started) {
      error_ = GetLastError();
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(navigation_.deadline - Clock::now());
    const DWORD waitMs = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    const HANDLE waits[] = {state_->completed.get(), navigation_.cancelled.get()};
    switch (WaitForMultipleObjects(2, waits, FALSE, waitMs)) {
      case WAIT_OBJECT_0:
        if (state_->status.load() != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return true;
        error_ = state_->error.load();
        return false;
      case WAIT_OBJECT_0 + 1: error_ = ERROR_WINHTTP_OPERATION_CANCELLED; return false;
      case WAIT_TIMEOUT: error_ = ERROR_WINHTTP_TIMEOUT; return false;
      default: error_ = GetLastError(); return false;
    }
  }

  const Navigation& navigation_;
  RequestShare state_ = std::make_shared<RequestState>();
  DWORD_PTR context_ = 0;
  InternetHandle request_;
  DWORD error_ = ERROR_NOT_ENOUGH_MEMORY;
};

// One GET; the result is the page to show (the body, or the error page).
Fetched Fetch(HINTERNET session, DWORD sessionError, QueryProxy& proxy, const Navigation& navigation) {
  Fetched out;
  DWORD error = 0;
  auto fail = [&out, &error](const std::u16string& what) {
    out.error = error;
    out.body = ErrorPageHtml(what);
    out.contentType = "text/html; charset=utf-8";
    return out;
  };
  const std::wstring& address = navigation.address;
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

  if (!session) return fail(ErrorText(sessionError));
  // Declared before the request, so it is closed after it.
  InternetHandle connection(
      WinHttpConnect(session, std::wstring(host, parts.dwHostNameLength).c_str(), parts.nPort, 0));
  if (!connection) return fail(ErrorText(GetLastError()));
  Request request(navigation, connection.get(), object, parts.nScheme == INTERNET_SCHEME_HTTPS);
  if (!request.ok()) return fail(ErrorText(GetLastError()));
  proxy.ApplyTo(request.get(), address);
  if (!request.Send() || !request.ReceiveResponse()) {
    error = request.error();
    return fail(ErrorText(error));
  }

  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    status = 0;
  out.contentType = QueryHeader(request.get(), WINHTTP_QUERY_CONTENT_TYPE);

  while (out.body.size() < kBodyCap) {  // the rest of a huge page is not read
    DWORD available = 0;
    if (!request.DataAvailable(&available)) return fail(ErrorText(request.error()));
    if (available == 0) break;
    if (!request.Read(available, out.body, kBodyCap - out.body.size())) return fail(ErrorText(request.error()));
  }
  if (status >= 400 && out.body.empty())
    return fail(u"服务器返回错误 HTTP " + U16(std::to_string(status)) + u"，页面为空。");
  return out;
}

}  // namespace

struct QueryBrowser::Impl : BrowserWindowHandler {
  HWND hwnd = nullptr;
  DocumentCompleteHandler handler;
  RefusedHandler refused;  // called on the worker; set before it starts
  NoticeHandler notice;
  unsigned generation = 0;
  std::unique_ptr<Page> document;
  // The newest navigation, cancelled when a newer one supersedes it (GUI thread only).
  std::shared_ptr<Navigation> latest;

  // Opened by the first Navigate, before the worker starts, and never changed after.
  bool sessionOpened = false;
  InternetHandle session;
  std::optional<QueryProxy> proxy;  // the worker's alone once the session is open
  DWORD sessionError = 0;

  // The worker sleeps on `wakeWorker`, then takes `next` (the newest navigation not yet started);
  // `stopping` ends it.
  EventHandle wakeWorker{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::mutex mutex;  // guards `next`
  std::shared_ptr<Navigation> next;
  std::atomic<bool> stopping{false};
  std::thread worker;

  ~Impl() override {
    if (latest) latest->Cancel();
    if (worker.joinable()) {
      stopping.store(true);
      (void)SetEvent(wakeWorker.get());  // our own live event: refused only for a bad handle
      // Bounded: the worker waits only on events that the cancel has set, never on the network;
      // at most it first finishes building a page.
      worker.join();
    }
    session.reset();
    if (hwnd) {
      // Results posted but not yet received are ours to free.
      MSG msg;
      while (PeekMessageW(&msg, hwnd, kCompletionMessage, kCompletionMessage, PM_REMOVE))
        delete reinterpret_cast<Loaded*>(msg.lParam);
      (void)SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);  // returns the old value
      (void)DestroyWindow(hwnd);  // the parent may have destroyed it already
    }
  }

  void OpenSession() {
    // The user's proxy, as the pages in the browser controls use it; no worker runs without it.
    proxy.emplace(QueryProxy::ForCurrentUser());
    sessionOpened = true;
    session = proxy->OpenSession(L"QingheRide/1.00", WINHTTP_FLAG_ASYNC);
    // The per-operation time-outs free WinHTTP's own threads; the budget bounds each navigation.
    if (!session || !WinHttpSetTimeouts(session.get(), kBudgetMs, kBudgetMs, kBudgetMs, kBudgetMs) ||
        WinHttpSetStatusCallback(session.get(), OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
      sessionError = GetLastError();
      session.reset();
    }
  }

  void Work() noexcept {
    try {
      while (WaitForSingleObject(wakeWorker.get(), INFINITE) == WAIT_OBJECT_0 && !stopping.load()) {
        std::shared_ptr<Navigation> navigation;
        {
          std::lock_guard<std::mutex> lock(mutex);
          navigation = std::move(next);
        }
        if (!navigation) continue;
        try {
          Complete(*navigation);
        } catch (const std::exception&) {
          // Out of memory: this navigation never completes, as with a failed Navigate.
        }
      }
    } catch (...) {
      // The lock failed: later navigations never complete; nothing may leave a thread function.
    }
  }

  void Complete(Navigation& navigation) {
    Fetched fetched = Fetch(session.get(), sessionError, *proxy, navigation);
    auto loaded = std::make_unique<Loaded>();
    loaded->generation = navigation.generation;
    if (fetched.error == ERROR_WINHTTP_CANNOT_CONNECT && refused && !navigation.IsCancelled()) {
      std::optional<std::u16string> answer = refused(navigation.cancelled.get());
      if (!answer) {
        // The server listens now: the page gets its whole budget again.
        navigation.deadline = Clock::now() + kBudget;
        fetched = Fetch(session.get(), sessionError, *proxy, navigation);
      } else {
        loaded->notice = std::move(*answer);
      }
    }
    if (navigation.IsCancelled()) return;
    if (loaded->notice.empty()) loaded->document = BuildDocument(fetched);
    if (navigation.IsCancelled()) return;
    // A refused post frees the page; the navigation then never completes, as with a failed Navigate.
    (void)PostOwned(hwnd, kCompletionMessage, std::move(loaded));
  }

  LRESULT OnBrowserMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg != kCompletionMessage) return DefWindowProcW(h, msg, wp, lp);
    std::unique_ptr<Loaded> loaded(reinterpret_cast<Loaded*>(lp));
    if (loaded->generation != generation) return 0;  // superseded by a newer Navigate
    latest.reset();
    if (!loaded->notice.empty()) {
      try {
        if (notice) notice(loaded->notice);
      } catch (...) {
        // Out of memory: the window keeps its previous text; nothing may leave a window procedure.
      }
      return 0;
    }
    if (!loaded->document) return 0;
    document = std::move(loaded->document);
    try {
      if (handler) handler(*document);
    } catch (...) {
      // Out of memory while showing the answer: the window keeps its previous text; nothing may
      // leave a window procedure.
    }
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

void QueryBrowser::OnConnectionRefused(RefusedHandler refused, NoticeHandler notice) {
  impl_->refused = std::move(refused);
  impl_->notice = std::move(notice);
}

void QueryBrowser::Navigate(const std::wstring& address) {
  Impl& impl = *impl_;
  try {
    auto navigation = std::make_shared<Navigation>(impl.generation + 1, address);
    impl.generation = navigation->generation;
    if (impl.latest) impl.latest->Cancel();
    impl.latest = navigation;
    // No event to be had: the navigation fails silently, as Navigate may.
    if (!navigation->Usable() || !impl.wakeWorker) return;
    if (!impl.sessionOpened) impl.OpenSession();
    {
      std::lock_guard<std::mutex> lock(impl.mutex);
      impl.next = std::move(navigation);
    }
    if (!impl.worker.joinable()) impl.worker = std::thread([&impl] { impl.Work(); });
    // Were it refused, the worker would sleep on and this navigation never complete; it is our own
    // live event, refused only for a bad handle.
    (void)SetEvent(impl.wakeWorker.get());
  } catch (const std::exception&) {
    // No memory, lock or thread to be had: the navigation fails silently, as Navigate may.
  }
}

const Page* QueryBrowser::Document() const { return impl_->document.get(); }
HWND QueryBrowser::hwnd() const { return impl_->hwnd; }

}  // namespace qr
