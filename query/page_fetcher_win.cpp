#include "query/page_fetcher_win.h"

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "base/u16.h"
#include "base/codepage_win.h"

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBudgetMs = static_cast<int>(std::chrono::milliseconds(kPageBudget).count());
constexpr size_t kBodyCap = 16u << 20;
constexpr DWORD kReadChunk = 16384;

// The outcome of the one WinHTTP operation in flight on a request, written by WinHTTP's callback.
// WinHTTP holds a share until the request's closing notice, so an operation still pending when
// the caller gives up (a stalled read writing into `buffer`) never touches freed memory.
struct RequestState {
  UniqueHandle completed{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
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
  // Were it refused, the caller's wait ends at the deadline with the time-out text.
  (void)SetEvent(state.completed.get());
}

std::u16string ErrorText(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return u"连接超时：服务器在 " + U16(std::to_string(kPageBudget.count())) + u" 秒内没有应答。";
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

// One asynchronous request, driven by the caller one operation at a time. The caller only ever
// waits on events, so a cancel or the deadline frees it at once, however the server behaves;
// closing the request (its destructor) abandons whatever is still pending.
class Request {
 public:
  Request(Clock::time_point deadline, HANDLE cancelled, HINTERNET connection, const std::wstring& object,
          bool secure)
      : deadline_(deadline), cancelled_(cancelled) {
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
  // cancelled or ran past the deadline.
  bool Started(BOOL started) {
    if (!started) {
      error_ = GetLastError();
      return false;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    const DWORD waitMs = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    const HANDLE waits[] = {state_->completed.get(), cancelled_};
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

  Clock::time_point deadline_;
  HANDLE cancelled_;
  RequestShare state_ = std::make_shared<RequestState>();
  DWORD_PTR context_ = 0;
  InternetHandle request_;
  DWORD error_ = ERROR_NOT_ENOUGH_MEMORY;
};

}  // namespace

PageFetcher::PageFetcher() : proxy_(QueryProxy::ForCurrentUser()) {
  session_ = proxy_.OpenSession(L"QingheRide/1.00", WINHTTP_FLAG_ASYNC);
  // The per-operation time-outs free WinHTTP's own threads; the budget bounds each fetch.
  if (!session_ || !WinHttpSetTimeouts(session_.get(), kBudgetMs, kBudgetMs, kBudgetMs, kBudgetMs) ||
      WinHttpSetStatusCallback(session_.get(), OnRequestStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    sessionError_ = GetLastError();
    session_.reset();
  }
}

FetchedPage PageFetcher::Get(const std::wstring& address, Clock::time_point deadline, HANDLE cancelled) {
  FetchedPage out;
  DWORD error = 0;
  auto fail = [&out, &error](std::u16string what) {
    out.body.clear();
    out.contentType.clear();
    out.failure = std::move(what);
    out.error = error;
    return std::move(out);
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

  if (!session_) return fail(ErrorText(sessionError_));
  // Declared before the request, so it is closed after it.
  InternetHandle connection(
      WinHttpConnect(session_.get(), std::wstring(host, parts.dwHostNameLength).c_str(), parts.nPort, 0));
  if (!connection) return fail(ErrorText(GetLastError()));
  Request request(deadline, cancelled, connection.get(), object, parts.nScheme == INTERNET_SCHEME_HTTPS);
  if (!request.ok()) return fail(ErrorText(GetLastError()));
  proxy_.ApplyTo(request.get(), address);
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

}  // namespace qr
