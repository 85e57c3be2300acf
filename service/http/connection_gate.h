// httplib's server with its connections held by the gate instead of by the workers. httplib gives
// each connection a worker thread for as long as it stays open, so a few idle keep-alive clients
// take every worker and the next query waits for their timeouts. Here one thread holds every open
// connection in poll() until a whole request (head and body) has come in, a fixed set of workers
// answer one request each and hand the connection back, and past the bounds a client gets a
// quick 503.
#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/http/socket_io.h"

namespace qs {

struct GateLimits {
  size_t workers = 8;              // requests answered at once
  size_t maxConnections = 2000;    // open at once, idle ones included
  size_t maxQueued = 64;           // whole requests waiting for a worker
  std::chrono::milliseconds idle{5000};         // for a request's first byte (new or kept-alive connection)
  std::chrono::milliseconds requestHead{10000}; // from its first byte to the end of its head
  size_t maxHeadBytes = 32 * 1024; // a longer head is refused with 431
  size_t maxBodyBytes = 64 * 1024; // a longer Content-Length with 413 (no route takes a body)
  size_t requestsPerConnection = 1000;
};

// Read by /metrics; every field only grows but the gauges (open, queued, busy).
struct GateStats {
  std::atomic<uint64_t> accepted{0};
  std::atomic<uint64_t> refusedConnections{0};  // 503: over maxConnections
  std::atomic<uint64_t> refusedQueue{0};        // 503: the queue was full
  std::atomic<uint64_t> idleClosed{0};          // no request within `idle`
  std::atomic<uint64_t> slowClosed{0};          // 408: a head not whole within `requestHead`
  std::atomic<uint64_t> tooLarge{0};            // 431, 413
  std::atomic<int64_t> open{0};
  std::atomic<int64_t> queued{0};
  std::atomic<int64_t> busy{0};
};

// The reply of a refusal the gate writes itself: status line, Connection: close, a short text.
std::string GateReply(int status, const std::string& text);

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(const GateLimits& limits);
  ~GatedServer() override;

  const GateStats& stats() const { return stats_; }
  // After a bind: a backlog for bursts of connections (with httplib's 5 a burst of a thousand
  // waits out SYN retries of one to several seconds).
  bool WidenBacklog() { return net::Relisten(svr_sock_, 1024); }
  const GateLimits& limits() const { return limits_; }
  // When the request a worker answers now had its head whole (for its latency); on a worker only.
  static std::chrono::steady_clock::time_point RequestStart();

 private:
  using Clock = std::chrono::steady_clock;
  enum class Phase { Waiting, Reading, Closing };
  struct Conn {
    socket_t sock = INVALID_SOCKET;
    std::string pending;  // bytes read and not yet taken by a request
    size_t need = 0;      // the bytes of its request, head and body, once the head is whole
    size_t served = 0;
    Phase phase = Phase::Waiting;
    Clock::time_point deadline;
    Clock::time_point whole;  // when its head was complete
  };
  class InlineQueue;

  // httplib's accept loop calls this for each new connection (on its own thread, via InlineQueue).
  bool process_and_close_socket(socket_t sock) override;
  void StartGate();
  void StopGate();
  void PollLoop();
  void WorkLoop();
  void Serve(Conn& conn);
  void Park(std::unique_ptr<Conn> conn);  // hand to the poll thread
  // To the workers' queue; when it is full, back refused (a 503 on its way).
  std::unique_ptr<Conn> Dispatch(std::unique_ptr<Conn> conn);
  void Refuse(Conn& conn, int status, const std::string& text);
  void Drop(std::unique_ptr<Conn> conn);
  void ReadSome(std::unique_ptr<Conn>& conn, Clock::time_point now);
  void Measure(Conn& conn);                   // sets `need`, or refuses the request
  void Advance(std::unique_ptr<Conn>& conn);  // to the workers once its request is whole

  GateLimits limits_;
  GateStats stats_;
  net::WakeSocket wake_;
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;  // guards incoming_, ready_
  std::condition_variable workReady_;
  std::vector<std::unique_ptr<Conn>> incoming_;  // for the poll thread
  std::deque<std::unique_ptr<Conn>> ready_;      // for the workers
  std::vector<std::unique_ptr<Conn>> held_;      // the poll thread's own
  std::thread poller_;
  std::vector<std::thread> workers_;
};

}  // namespace qs
