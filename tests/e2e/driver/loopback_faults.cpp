/*
 * Runs a loopback HTTP server that answers each connection through a handler the test can swap, so
 * a client meets resets, stalls, trickles, huge bodies or redirect loops. FaultServer binds a free
 * port, and an accept thread polls the listener every 100 ms, starting one thread per connection
 * that reads the request head and calls the handler current at that moment. A manual-reset stop
 * event, shared with every FaultConnection, ends their waits and retried sends when the server
 * goes. Refuse closes the listener and joins the acceptor; Listen binds the same port again and
 * starts a new acceptor.
 */
#include "loopback_faults.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>

namespace e2e {
namespace {

constexpr DWORD kStallMs = 60000;    // longer than any client time-out under test
constexpr DWORD kSendStepMs = 1000;  // a blocked send looks at the stop event this often

// Port 0 asks the system for a free port; the port actually bound is written to *bound only on
// success.
UniqueSocket Listener(unsigned port, unsigned* bound) {
  UniqueSocket owner(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  const SOCKET s = owner.get();
  if (!owner) return owner;
  BOOL reuse = TRUE;
  // Listening again on the same port after Refuse(); without it a rebind may be refused for a while.
  (void)setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  int len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return {};  // failed set-up: the socket is dropped
  *bound = ntohs(a.sin_port);
  return owner;
}

UniqueSocket ConnectLoopback(unsigned port) {
  UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!s) return s;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};  // no service there
  return s;
}

}  // namespace

FaultConnection::~FaultConnection() {
  if (s_) (void)shutdown(s_.get(), SD_SEND);  // an orderly end where the client is still there
}

bool FaultConnection::ReadRequest() {
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the head, stopping early once 64 KiB are in; a peer that
  // closes or errs first fails the read.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int n = recv(s_.get(), buf, sizeof buf, 0);
    if (n <= 0) return false;
    head.append(buf, static_cast<size_t>(n));
  }
  // The target is the text between the first two spaces: "GET /bus?q=1 HTTP/1.1" gives "/bus?q=1";
  // fewer than two spaces fail.
  const size_t sp1 = head.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) return false;
  target_ = head.substr(sp1 + 1, sp2 - sp1 - 1);
  return true;
}

bool FaultConnection::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // At most 64 KiB per send call.
    const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 16));
    const int n = send(s_.get(), bytes.data() + done, chunk, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // A send that timed out (SO_SNDTIMEO, one second) is tried again while the stop event is
    // unset; any other error, or a stop, returns false.
    if (WSAGetLastError() != WSAETIMEDOUT || !Wait(0)) return false;
  }
  return true;
}

void FaultConnection::Reset() {
  linger hard{1, 0};
  // Linger 0 turns the close into a reset; were it refused, an orderly close still ends the body early.
  (void)setsockopt(s_.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  s_.reset();
}

// True when the whole time passed without a stop; false as soon as the server stops.
bool FaultConnection::Wait(DWORD ms) const { return WaitForSingleObject(stop_, ms) == WAIT_TIMEOUT; }

FaultServer::FaultServer() {
  // Started once for every server of the process and kept until exit.
  static const WinsockScope winsock;
  if (!winsock.ok()) return;
  stop_ = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop_) return;
  unsigned bound = 0;
  listener_ = Listener(0, &bound);
  if (!listener_) return;
  port_ = bound;
  // The thread keeps the raw socket to compare with listener_, so it ends once that listener is
  // closed or replaced.
  acceptor_ = std::thread([this, l = listener_.get()] { AcceptLoop(l); });
}

FaultServer::~FaultServer() {
  if (stop_) (void)SetEvent(stop_.get());  // the loops look at it at least every second
  Refuse();
  // Refuse has joined the acceptor, so no thread joins connections_ now; joining outside the lock
  // lets a connection still in Current take it.
  std::vector<std::thread> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(connections_);
  }
  for (std::thread& t : left) t.join();
}

void FaultServer::Answer(FaultHandler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_ = std::move(handler);
}

// A copy, so the handler runs without the lock and Answer may replace it meanwhile.
FaultHandler FaultServer::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handler_;
}

void FaultServer::Refuse() {
  UniqueSocket l;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    l = std::move(listener_);
  }
  l.reset();  // closed: the accept loop notices within its select step
  if (acceptor_.joinable()) acceptor_.join();
}

bool FaultServer::Listen() {
  // Nothing to do while an acceptor runs (true) or when the constructor never bound a port
  // (false).
  if (!port_ || acceptor_.joinable()) return acceptor_.joinable();
  unsigned bound = 0;
  UniqueSocket l = Listener(port_, &bound);
  if (!l) return false;
  const SOCKET raw = l.get();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(l);
  }
  acceptor_ = std::thread([this, raw] { AcceptLoop(raw); });
  return true;
}

void FaultServer::AcceptLoop(SOCKET listener) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Another listener, or none, means Refuse or a later Listen took over, and this loop ends.
      if (listener_.get() != listener) return;
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    // Waits at most 100 ms, so a closed listener is noticed within one step: select then fails and
    // the check above returns.
    timeval step{0, 100000};
    if (select(0, &ready, nullptr, nullptr, &step) <= 0) continue;
    UniqueSocket s(accept(listener, nullptr, nullptr));
    if (!s) continue;
    DWORD timeout = kSendStepMs;
    // A client that stops reading must not hold a sender forever.
    (void)setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    // Counted at accept, before the request head is read.
    ++requests_;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.emplace_back([this, s = std::move(s)]() mutable {
      FaultConnection c(std::move(s), stop_.get());
      if (!c.ReadRequest()) return;
      if (FaultHandler h = Current()) h(c);
    });
  }
}

std::string HttpResponse(int status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders) {
  // Only 200, 302 and 500 get a reason phrase; any other status gets "X".
  const char* reason = status == 200 ? "OK" : status == 302 ? "Found" : status == 500 ? "Internal Server Error" : "X";
  // extraHeaders must end in CR LF, as RedirectLoop's Location header does, since Connection
  // follows it directly.
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
         "Connection: close\r\n\r\n" + body;
}

std::string ToCodePage(const std::wstring& text, UINT codePage) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) (void)WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                                       nullptr, nullptr);  // sized by the call above
  return out;
}

// The inner text sits between the two marker texts, all in code page 936, while the meta names
// whatever charset the caller passes.
std::string MarkedGbkPage(const std::wstring& inner, const std::string& metaCharset) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + metaCharset +
         "\"></head><body><p>" + ToCodePage(L"相关信息" + inner + L"复制此结果", 936) + "</p></body></html>\n";
}

// Forwards each request to the service on servicePort, with the client's target or the fixed one,
// and copies the answer back chunk by chunk until the service closes or the client stops reading.
FaultHandler RelayTo(unsigned servicePort, const std::string& target) {
  return [servicePort, target](FaultConnection& c) {
    const UniqueSocket up = ConnectLoopback(servicePort);
    if (!up) return;
    const std::string request = "GET " + (target.empty() ? c.target() : target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(servicePort) + "\r\nConnection: close\r\n\r\n";
    if (send(up.get(), request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
      char buf[65536];
      for (;;) {
        const int n = recv(up.get(), buf, sizeof buf, 0);
        if (n <= 0 || !c.Send(std::string(buf, static_cast<size_t>(n)))) break;
      }
    }
  };
}

FaultHandler ResetMidBody() {
  return [](FaultConnection& c) {
    const std::string page = MarkedGbkPage(std::wstring(2000, L'字'), "gb2312");
    // Content-Length stays that of the full page: 2000 of 字 are 4000 bytes in GBK, so a third
    // leaves the body far short.
    std::string head = HttpResponse(200, "text/html; charset=gb2312", page);
    // Headers and a third of the promised body, then a reset.
    head.resize(head.size() - page.size() + page.size() / 3);
    if (c.Send(head)) (void)c.Wait(200);  // lets the bytes leave before the reset
    c.Reset();
  };
}

FaultHandler StallAfterHeaders(std::atomic<bool>* sent) {
  return [sent](FaultConnection& c) {
    // Promises 100000 bytes but sends only the 12 of "<html><body>", then holds the connection up
    // to a minute or until the server stops.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 100000\r\n"
        "Connection: close\r\n\r\n<html><body>";
    if (!c.Send(head)) return;
    // Set only once the headers are out.
    if (sent) *sent = true;
    (void)c.Wait(kStallMs);
  };
}

FaultHandler Trickle(DWORD stepMs) {
  return [stepMs](FaultConnection& c) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: 100000\r\n"
        "Connection: close\r\n\r\n<html><body>";
    if (!c.Send(head)) return;
    // A client that went away fails a send (at the latest the one after its reset) and so ends
    // the loop; kStallMs bounds it should that never come.
    for (DWORD waited = 0; waited < kStallMs && c.Wait(stepMs); waited += stepMs) {
      if (!c.Send(" ")) return;
    }
  };
}

FaultHandler HugeBody(size_t bytes) {
  return [bytes](FaultConnection& c) {
    const std::string head = ToCodePage(L"<html><body><p>相关信息</p><p>", 936);
    std::string filler;
    while (filler.size() < (1u << 16)) filler += ToCodePage(L"填充文字 0123456789 ", 936);
    filler.resize(1u << 16);
    if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=gb2312\r\nContent-Length: " +
                std::to_string(bytes) + "\r\nConnection: close\r\n\r\n" + head))
      return;
    size_t sent = head.size();
    const std::string foot = ToCodePage(L"</p><p>复制此结果</p></body></html>", 936);
    // Filler goes until only the foot is left, so the body adds up to `bytes`: with 100000, the
    // 30-byte head and 35-byte foot, the filler goes as 65536 then 34399 bytes.
    while (sent + foot.size() < bytes) {
      const size_t n = std::min(filler.size(), bytes - foot.size() - sent);
      if (!c.Send(filler.substr(0, n))) return;  // the client stopped reading
      sent += n;
    }
    (void)c.Send(foot);  // the last bytes; a client gone by now changes nothing
  };
}

FaultHandler RedirectLoop() {
  return [](FaultConnection& c) {
    // The same path with one more hop counted, forever.
    const size_t at = c.target().find("&hop=");
    // "/x" is redirected to "/x&hop=1", which in turn goes to "/x&hop=2", and so on.
    const int hop = at == std::string::npos ? 0 : std::atoi(c.target().c_str() + at + 5);
    const std::string next = c.target().substr(0, at) + "&hop=" + std::to_string(hop + 1);
    (void)c.Send(HttpResponse(302, "text/html", "<html><body>moved</body></html>", "Location: " + next + "\r\n"));
  };
}

FaultHandler Fixed(std::string response) {
  // Every request gets the same stored bytes, whatever it asked for.
  return [response = std::move(response)](FaultConnection& c) { (void)c.Send(response); };
}

}  // namespace e2e
