/*
 * Gates connections from httplib's accept loop. Each new socket is parked for the poll thread,
 * which appends its bytes to Conn::pending until ScanRequest reports the request's full size.
 * Dispatch then queues it for a worker, which runs httplib's process_request over a ConnStream and
 * parks the connection again for keep-alive, or closes it. incoming_ and ready_ are shared under
 * mutex_, stats_ and stopping_ are atomics, and held_ belongs to the poll thread alone. A refusal
 * writes a GateReply, half-closes the socket and keeps reading for a second before closing.
 */
#include "service/http/connection_gate.h"

#include <algorithm>
#include <cstring>

#include "service/http/request_extent.h"

namespace qs {
namespace {

// Per thread: Serve sets it just before process_request, so a handler running on that worker reads
// its own request's value through RequestStart.
thread_local std::chrono::steady_clock::time_point requestStart;

// Adds 1 ms so poll does not wake just before the deadline, and caps the wait at 60 s. For
// example, 2.3 ms left truncates to 2 and becomes 3.
int MillisUntil(std::chrono::steady_clock::time_point t, std::chrono::steady_clock::time_point now) {
  if (t <= now) return 0;
  return static_cast<int>(std::min<long long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1, 60'000));
}

// A request head ends at its first empty line; `from` is where new bytes began.
bool HeadComplete(const std::string& bytes, size_t pos, size_t from) {
  // Backing up 3 bytes catches a terminator split across reads: pending ending in "\r\n\r" plus a
  // new "\n" is still found.
  const size_t start = std::max(pos, from > 3 ? from - 3 : size_t{0});
  return bytes.find("\r\n\r\n", start) != std::string::npos || bytes.find("\n\n", start) != std::string::npos;
}

// One request's view of its connection: first the bytes the gate read ahead, then the socket,
// never past the request's deadline.
class ConnStream : public httplib::Stream {
 public:
  // pending and pos refer to the connection's buffer and to Serve's count of bytes taken, so bytes
  // the request leaves unread stay for the next request.
  ConnStream(socket_t sock, std::string& pending, size_t& pos, std::chrono::steady_clock::time_point deadline)
      : sock_(sock), pending_(pending), pos_(pos), deadline_(deadline) {}

  bool timedOut() const { return timedOut_; }
  bool wrote() const { return wrote_; }

  // Bytes already buffered count as readable without touching the socket.
  bool is_readable() const override {
    return pos_ < pending_.size() ||
           net::WaitFor(sock_, POLLIN, MillisUntil(deadline_, std::chrono::steady_clock::now()));
  }
  bool is_writable() const override { return net::WaitFor(sock_, POLLOUT, 5000); }

  ssize_t read(char* ptr, size_t size) override {
    // Once the buffer is used up it is cleared and pos restarts at 0, so pos counts bytes taken
    // from the current buffer, which is what Serve later erases.
    if (pos_ == pending_.size()) {
      pending_.clear();
      pos_ = 0;
      // The flag lets Serve tell a deadline apart from a peer error and answer 408.
      if (!net::WaitFor(sock_, POLLIN, MillisUntil(deadline_, std::chrono::steady_clock::now()))) {
        timedOut_ = true;
        return -1;
      }
      char buf[4096];
      const long n = net::Recv(sock_, buf, sizeof buf);
      if (n <= 0) return n;
      pending_.append(buf, static_cast<size_t>(n));
    }
    const size_t n = std::min(size, pending_.size() - pos_);
    std::memcpy(ptr, pending_.data() + pos_, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    // Set before sending, so Serve never sends a 408 after part of a reply.
    wrote_ = true;
    return net::Send(sock_, ptr, size);  // blocks at most the socket's send timeout
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = net::PeerAddress(sock_, &port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  std::string& pending_;
  size_t& pos_;
  std::chrono::steady_clock::time_point deadline_;
  bool timedOut_ = false;
  bool wrote_ = false;
};

}  // namespace

// Any status not listed takes the reason "Bad Request". Only 503 adds Retry-After. Content-Length
// counts the added newline.
std::string GateReply(int status, const std::string& text) {
  const char* reason = status == 503   ? "Service Unavailable"
                       : status == 408 ? "Request Timeout"
                       : status == 431 ? "Request Header Fields Too Large"
                       : status == 413 ? "Payload Too Large"
                       : status == 411 ? "Length Required"
                                       : "Bad Request";
  std::string body = text + "\n";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n" +
         (status == 503 ? "Retry-After: 1\r\n" : "") + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// httplib's accept loop hands each connection to the queue; this one passes it straight to the
// gate, and its shutdown (the server stopping) stops the gate.
class GatedServer::InlineQueue : public httplib::TaskQueue {
 public:
  explicit InlineQueue(GatedServer& server) : server_(server) {}
  // Runs the accept loop's task at once on the accepting thread.
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { server_.StopGate(); }

 private:
  GatedServer& server_;
};

GatedServer::GatedServer(const GateLimits& limits) : limits_(limits) {
  // Both are raised to at least 1.
  limits_.workers = std::max<size_t>(limits_.workers, 1);
  limits_.requestsPerConnection = std::max<size_t>(limits_.requestsPerConnection, 1);
  // What the Keep-Alive header of each answer promises.
  set_keep_alive_timeout(std::max<time_t>(1, static_cast<time_t>(limits_.idle.count() / 1000)));
  set_keep_alive_max_count(limits_.requestsPerConnection);
  // httplib calls this factory when it starts listening, so the gate threads start then.
  new_task_queue = [this] {
    StartGate();
    return new InlineQueue(*this);
  };
}

// StopGate runs here and from InlineQueue::shutdown; a second call finds the poller already joined
// and workers_ empty.
GatedServer::~GatedServer() { StopGate(); }

std::chrono::steady_clock::time_point GatedServer::RequestStart() { return requestStart; }

void GatedServer::StartGate() {
  // Cleared so that a server that stopped can listen again.
  stopping_ = false;
  poller_ = std::thread([this] { PollLoop(); });
  for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { WorkLoop(); });
}

void GatedServer::StopGate() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under mutex_ so a worker checking its wait predicate cannot miss the notify below.
    stopping_ = true;
  }
  // Breaks the poll thread out of poll().
  wake_.Wake();
  workReady_.notify_all();
  if (poller_.joinable()) poller_.join();
  for (auto& w : workers_) w.join();  // each finishes the requests queued before the stop
  workers_.clear();
  std::vector<std::unique_ptr<Conn>> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(incoming_);
  }
  // Connections parked after the poll thread took its last batch are closed here.
  for (auto& c : left) Drop(std::move(c));
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  ++stats_.accepted;
  auto conn = std::make_unique<Conn>();
  conn->sock = sock;
  conn->deadline = Clock::now() + limits_.idle;
  // Counted before the check. With maxConnections 2000, connections 2001 to 2256 get a 503 and are
  // drained; from 2257 on they are closed right after a one-shot send.
  const auto open = static_cast<size_t>(++stats_.open);
  if (open > limits_.maxConnections) {
    ++stats_.refusedConnections;
    // Far past the bound the refusal is not even drained: the descriptors are what runs out.
    if (open > limits_.maxConnections + 256) {
      const std::string reply = GateReply(503, "too many connections");
      (void)net::SendNow(sock, reply.data(), reply.size());
      Drop(std::move(conn));
      return true;
    }
    // Still parked, in Closing phase, so the poll thread drains and then closes it.
    Refuse(*conn, 503, "too many connections");
  }
  Park(std::move(conn));
  return true;
}

void GatedServer::Park(std::unique_ptr<Conn> conn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Once stopping, nothing is queued for the poll thread, which may already have exited; the
    // connection is closed instead.
    if (!stopping_) {
      incoming_.push_back(std::move(conn));
      conn = nullptr;
    }
  }
  if (conn) {
    Drop(std::move(conn));
    return;
  }
  wake_.Wake();
}

void GatedServer::Drop(std::unique_ptr<Conn> conn) {
  net::Close(conn->sock);
  --stats_.open;
}

void GatedServer::Refuse(Conn& conn, int status, const std::string& text) {
  const std::string reply = GateReply(status, text);
  (void)net::SendNow(conn.sock, reply.data(), reply.size());  // a client that reads nothing loses it
  // The half-close lets the client read the reply and then see end of stream.
  net::ShutdownSend(conn.sock);
  // Read what the client still sends until it closes, so it gets the reply rather than a reset.
  conn.phase = Phase::Closing;
  // At this deadline PollLoop closes it without counting it as idle or slow.
  conn.deadline = Clock::now() + std::chrono::seconds(1);
}

std::unique_ptr<GatedServer::Conn> GatedServer::Dispatch(std::unique_ptr<Conn> conn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (ready_.size() < limits_.maxQueued) {
      // Its ConnStream deadline and RequestStart are measured from this moment, so time spent in
      // the queue counts against requestHead.
      conn->whole = Clock::now();
      ready_.push_back(std::move(conn));
      ++stats_.queued;
    }
  }
  // conn is null only if it was moved into ready_.
  if (!conn) {
    workReady_.notify_one();
    return nullptr;
  }
  ++stats_.refusedQueue;
  Refuse(*conn, 503, "busy, try again");
  return conn;
}

void GatedServer::Measure(Conn& conn) {
  using Kind = RequestExtent::Kind;
  const RequestExtent extent = ScanRequest(conn.pending, limits_.maxHeadBytes, limits_.maxBodyBytes);
  switch (extent.kind) {
    // need stays 0, so Advance keeps checking the head against maxHeadBytes.
    case Kind::Partial:
      return;
    case Kind::Sized:
      conn.need = extent.total;
      return;
    case Kind::Chunked:
      Refuse(conn, 411, "a body needs a Content-Length here");
      return;
    case Kind::BadLength:
      Refuse(conn, 400, "unreadable Content-Length");
      return;
    case Kind::HeadTooLarge:
      ++stats_.tooLarge;
      Refuse(conn, 431, "request head too large");
      return;
    case Kind::BodyTooLarge:
      ++stats_.tooLarge;
      Refuse(conn, 413, "request body too large");
      return;
  }
}

void GatedServer::Advance(std::unique_ptr<Conn>& conn) {
  if (conn->phase != Phase::Reading) return;
  // With need 300, 200 bytes wait; 300 or more dispatch, and any pipelined extra stays in pending
  // for the next request.
  if (conn->need != 0 && conn->pending.size() >= conn->need) {
    conn = Dispatch(std::move(conn));
  } else if (conn->need == 0 && conn->pending.size() > limits_.maxHeadBytes) {
    ++stats_.tooLarge;
    Refuse(*conn, 431, "request head too large");
  }
}

void GatedServer::ReadSome(std::unique_ptr<Conn>& conn, Clock::time_point now) {
  char buf[8192];
  const long n = net::Recv(conn->sock, buf, sizeof buf);
  // A refused connection's further bytes are read and discarded, never appended.
  if (conn->phase == Phase::Closing) {
    if (n <= 0) Drop(std::move(conn));
    return;  // what it still sends is read and dropped
  }
  // A read error, or a close between requests, ends the connection without a reply.
  if (n < 0 || (n == 0 && conn->pending.empty())) {
    Drop(std::move(conn));
    return;
  }
  if (n == 0) {  // the peer ended its side inside a request: httplib answers what there is
    conn = Dispatch(std::move(conn));
    return;
  }
  const size_t from = conn->pending.size();
  conn->pending.append(buf, static_cast<size_t>(n));
  // A request's first byte swaps the idle deadline for the requestHead deadline.
  if (conn->phase == Phase::Waiting) {
    conn->phase = Phase::Reading;
    conn->deadline = now + limits_.requestHead;
  }
  // The head's end is looked for in the new bytes alone: a head sent a byte at a time costs no
  // more than one sent whole.
  if (conn->need == 0 && HeadComplete(conn->pending, 0, from)) Measure(*conn);
  // Also refuses a head that grew past maxHeadBytes without ending.
  Advance(conn);
}

void GatedServer::PollLoop() {
  std::vector<pollfd> fds;
  std::vector<std::unique_ptr<Conn>> keep;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      for (auto& c : incoming_) held_.push_back(std::move(c));
      incoming_.clear();
    }
    // A kept-alive connection may hold (part of) its next request already (pipelined).
    for (auto& c : held_) {
      if (c->phase != Phase::Waiting || c->pending.empty()) continue;
      c->phase = Phase::Reading;
      c->deadline = Clock::now() + limits_.requestHead;
      // Measure runs on whatever is buffered; an incomplete head stays Partial and waits for poll.
      Measure(*c);
      Advance(c);
    }
    // Dispatch left null where it took a connection to the workers.
    std::erase(held_, nullptr);

    auto now = Clock::now();
    int timeout = 60'000;
    // fds[0] is the wake socket and fds[i + 1] is held_[i], so held_ must not change until revents
    // are read.
    fds.assign(1, pollfd{wake_.socket(), POLLIN, 0});
    for (const auto& c : held_) {
      fds.push_back(pollfd{c->sock, POLLIN, 0});
      timeout = std::min(timeout, MillisUntil(c->deadline, now));
    }
    if (net::Poll(fds.data(), fds.size(), timeout) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));  // an error that stays must not spin a core
      continue;
    }
    if (fds[0].revents != 0) wake_.Drain();

    now = Clock::now();
    keep.clear();
    for (size_t i = 0; i < held_.size(); ++i) {
      auto& c = held_[i];
      if (fds[i + 1].revents != 0) {
        ReadSome(c, now);
      } else if (now >= c->deadline) {
        if (c->phase == Phase::Waiting) {
          ++stats_.idleClosed;
        } else if (c->phase == Phase::Reading) {
          ++stats_.slowClosed;
          const std::string reply = GateReply(408, "request not complete in time");
          (void)net::SendNow(c->sock, reply.data(), reply.size());
        }
        Drop(std::move(c));
      }
      // ReadSome or Drop may have emptied c.
      if (c) keep.push_back(std::move(c));
    }
    held_.swap(keep);
  }
  for (auto& c : held_) Drop(std::move(c));
  held_.clear();
}

void GatedServer::WorkLoop() {
  for (;;) {
    std::unique_ptr<Conn> conn;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Returns only once ready_ is empty, so requests queued before a stop are still answered.
      workReady_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
      if (ready_.empty()) return;
      conn = std::move(ready_.front());
      ready_.pop_front();
      --stats_.queued;
    }
    ++stats_.busy;
    Serve(*conn);
    --stats_.busy;
    // Closing covers refusals, errors and last requests; anything else goes back to the poll
    // thread.
    if (conn->phase == Phase::Closing) {
      Drop(std::move(conn));
    } else {
      Park(std::move(conn));
    }
  }
}

void GatedServer::Serve(Conn& conn) {
  size_t pos = 0;
  // The deadline counts from when the head was whole, not from now.
  ConnStream strm(conn.sock, conn.pending, pos, conn.whole + limits_.requestHead);
  // With requestsPerConnection 1000, the 1000th request is answered with Connection: close.
  const bool last = ++conn.served >= limits_.requestsPerConnection || stopping_;
  bool closed = false;
  requestStart = conn.whole;
  const bool ok = process_request(strm, last, closed, nullptr);
  // A 408 is sent only when the deadline passed and no reply began.
  if (!ok && strm.timedOut() && !strm.wrote()) {
    ++stats_.slowClosed;
    const std::string reply = GateReply(408, "request not complete in time");
    (void)net::Send(conn.sock, reply.data(), reply.size());
  }
  if (!ok || closed || last) {
    conn.phase = Phase::Closing;  // the worker closes it
    return;
  }
  // Leftover pipelined bytes stay; PollLoop sees a Waiting connection with pending bytes and
  // measures them at once.
  conn.pending.erase(0, pos);
  conn.need = 0;
  conn.phase = Phase::Waiting;
  conn.deadline = Clock::now() + limits_.idle;
}

}  // namespace qs
