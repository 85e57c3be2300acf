// The service's HTTP server: Boost.Beast over Asio parses, frames and bounds every connection; the
// routes only ever see a whole, accepted GET or HEAD request and hand back a reply. One I/O thread
// holds every connection (idle and slow clients cost no worker), a fixed set of workers answers
// one request each, and past the bounds a client gets a quick refusal. The server decides
// alone where a request ends: nothing after a refused request is ever read as a request.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs {

struct ServerLimits {
  size_t workers = 8;             // requests answered at once
  size_t maxConnections = 2000;   // open at once, idle ones included
  size_t operatorConnections = 16;  // beyond maxConnections, for /healthz and /metrics alone
  size_t maxQueued = 64;          // whole requests waiting for a worker
  std::chrono::milliseconds idle{5000};         // for a request's first byte
  std::chrono::milliseconds requestHead{10000}; // from its first byte to the end of its head
  std::chrono::milliseconds send{10000};        // for an answer to be taken by the client
  size_t maxHeadBytes = 32 * 1024;   // a longer head: 431
  size_t maxTargetBytes = 8 * 1024;  // a longer target: 414
  size_t maxBodyBytes = 64 * 1024;   // a longer Content-Length: 413 (no route takes a body)
  size_t requestsPerConnection = 1000;
};

// Why the server answered a request itself. Each is counted, by reason and status.
enum class Refusal {
  None,
  Connections,     // 503: over maxConnections
  Queue,           // 503: the queue was full
  Slow,            // 408: a head not whole in time
  HeadTooLarge,    // 431
  TargetTooLong,   // 414
  BodyTooLarge,    // 413
  LengthRequired,  // 411: a body without a length, or chunked
  BodyNotAllowed,  // 400: a body on a request that takes none
  Method,          // 405: neither GET nor HEAD
  Malformed,       // 400: a head the parser refuses
  kCount
};
const char* RefusalName(Refusal refusal);
int RefusalStatus(Refusal refusal);

// Read by /metrics; every field only grows but the gauges (open, queued, busy).
struct ServerStats {
  std::atomic<uint64_t> accepted{0};
  std::atomic<uint64_t> idleClosed{0};  // no request within `idle`
  std::array<std::atomic<uint64_t>, static_cast<size_t>(Refusal::kCount)> refused{};
  std::atomic<int64_t> open{0};
  std::atomic<int64_t> queued{0};
  std::atomic<int64_t> busy{0};
};

struct Request {
  std::string method;  // "GET" or "HEAD"
  std::string target;  // as sent
  std::string path;    // the target before '?'
  std::string query;   // after '?', raw
  std::string remote;  // the peer's address
  std::chrono::steady_clock::time_point whole;  // when its head was complete
};

// What a streamed reply writes with, on its worker, blocking. Each call false once the client is gone.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  // Status line and headers; a negative length sends the body chunked.
  virtual bool Head(int status, std::string_view contentType, long long contentLength) = 0;
  virtual bool Body(std::string_view bytes) = 0;
  virtual bool End() = 0;    // the last chunk, when chunked
  virtual void Reset() = 0;  // drops the connection where it stands
};

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // more fields (Location, Retry-After)
  int kind = -1;  // the routes' own tag, handed back in Exchange
  // When set, the reply writes itself through this instead (test faults); the connection closes after.
  std::function<void(ReplyStream&)> stream;
};

// One answer as the log and the counters see it.
struct Exchange {
  const Request* request = nullptr;  // null when refused before a whole head
  std::string remote;
  int status = 0;
  size_t bodyBytes = 0;
  Refusal refusal = Refusal::None;
  int kind = -1;
  double seconds = 0;  // from the whole head to the answer written
};

struct Routes {
  std::function<Reply(const Request&)> answer;  // on a worker
  // The operator's lane: answered at once on the I/O thread, never queued, and also past the
  // connection bound; nothing when the request is not one of its. Gets the server's counters.
  std::function<std::optional<Reply>(const Request&, const ServerStats&)> operations;
  std::function<Reply(Refusal why)> refusal;     // the page of a refusal
  std::function<void(const Exchange&)> done;     // after each answer; may be null
};

class HttpServer {
 public:
  HttpServer(const ServerLimits& limits, Routes routes);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: any free port); `options` gets the listening socket's native
  // handle before the bind. False with the system's reason.
  bool Listen(int port, const std::function<void(uintptr_t)>& options, std::string* why);
  int port() const;
  // Serves until Stop; the workers have ended when it returns.
  void Run();
  // From any thread, a signal's included.
  void Stop();
  const ServerStats& stats() const;
  const ServerLimits& limits() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qs
