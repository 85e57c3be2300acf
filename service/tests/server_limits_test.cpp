// The server's bounds against the real exe: idle and slow clients hold no worker, past the bounds
// a client gets a quick 503 rather than a wait, and the operator's /healthz and /metrics answer
// whatever the public holds. (A server that gave each open connection a worker was stopped by
// 100 idle keep-alive clients.)
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "service_process.h"

namespace qs_test {
namespace {

using Clock = std::chrono::steady_clock;
const std::string kLine = "GET /search.php?p=1&cid=6&k=pp&q=1 HTTP/1.1\r\nHost: t\r\n";

class Socket {
 public:
  explicit Socket(int port) : fd_(ConnectLoopback(port)) {}
  ~Socket() { close(fd_); }
  Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Socket(const Socket&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool Write(const std::string& bytes) const {
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What comes until the peer closes, `until` appears, or `seconds` pass.
  std::string Read(double seconds, const std::string& until = "") const {
    std::string got;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) break;
      char buf[65536];
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) {
        closed_ = true;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
      if (!until.empty() && got.find(until) != std::string::npos) break;
    }
    return got;
  }
  // One whole answer of a kept-alive connection (its body ends the page).
  std::string Answer(double seconds) const { return Read(seconds, "</html>"); }
  bool closed() const { return closed_; }

 private:
  int fd_;
  mutable bool closed_ = false;
};

double SecondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A line query on a new connection: its status and how long the whole answer took.
std::pair<int, double> TimedQuery(const ServiceProcess& service) {
  const auto t = Clock::now();
  const RawReply r = service.Send(kLine + "Connection: close\r\n\r\n");
  return {r.status, SecondsSince(t)};
}

TEST(ServiceLimits, IdleConnectionsHoldNoWorker) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  struct Case {
    const char* what;
    int connections;
    bool askedOnce;  // a kept-alive connection after one answer, else connected and silent
  };
  const Case cases[] = {{"10 silent", 10, false}, {"10 kept alive", 10, true},
                        {"100 silent", 100, false}, {"100 kept alive", 100, true}};
  for (const Case& c : cases) {
    std::vector<Socket> idle;
    for (int i = 0; i < c.connections; ++i) {
      idle.emplace_back(service.port());
      ASSERT_TRUE(idle.back().connected()) << c.what;
      if (c.askedOnce) {
        ASSERT_TRUE(idle.back().Write(kLine + "\r\n"));
        ASSERT_NE(idle.back().Answer(5).find("</html>"), std::string::npos) << c.what << " #" << i;
      }
    }
    const auto [status, seconds] = TimedQuery(service);
    EXPECT_EQ(status, 200) << c.what;
    EXPECT_LT(seconds, 0.5) << c.what;
  }
}

TEST(ServiceLimits, IdleAndSlowClientsAreCutAfterTheirTimeouts) {
  ServiceProcess service(std::vector<std::string>{"--idle-timeout", "1"});
  ASSERT_GT(service.port(), 0);
  Socket silent(service.port()), kept(service.port()), slow(service.port());
  ASSERT_TRUE(kept.Write(kLine + "\r\n"));
  ASSERT_NE(kept.Answer(5).find("</html>"), std::string::npos);
  ASSERT_TRUE(slow.Write("GET /search.php?p=1&cid=6&k=pp&q=1 HTTP/1.1\r\nHo"));  // and never the rest
  const auto t = Clock::now();
  EXPECT_EQ(silent.Read(5), "");
  EXPECT_TRUE(silent.closed());
  EXPECT_EQ(kept.Read(5), "");
  EXPECT_TRUE(kept.closed());
  const double idleCut = SecondsSince(t);
  EXPECT_GT(idleCut, 0.8);
  EXPECT_LT(idleCut, 2.5);
  // A head must be whole within twice the idle time of its first byte.
  const std::string late = slow.Read(5);
  EXPECT_EQ(late.rfind("HTTP/1.1 408 ", 0), 0u) << late;
  EXPECT_TRUE(slow.closed());
  EXPECT_EQ(TimedQuery(service).first, 200);
}

TEST(ServiceLimits, BodiesAreRefusedBeforeTheyAreReadAndHoldNoWorker) {
  ServiceProcess service(std::vector<std::string>{"--workers", "1", "--idle-timeout", "1"});
  ASSERT_GT(service.port(), 0);
  // A body promised and never sent: refused at its head, not waited for.
  Socket slow(service.port());
  ASSERT_TRUE(slow.Write("POST /search.php HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\nonly ten.."));
  const std::string refused = slow.Read(5);
  EXPECT_EQ(refused.rfind("HTTP/1.1 405 ", 0), 0u) << refused;
  EXPECT_TRUE(slow.closed());
  const auto [status, seconds] = TimedQuery(service);  // the one worker is free
  EXPECT_EQ(status, 200);
  EXPECT_LT(seconds, 0.5);
  for (const auto& [head, code] : std::vector<std::pair<std::string, std::string>>{
           {"Content-Length: 70000", "413"}, {"Transfer-Encoding: chunked", "411"}, {"Content-Length: 1x", "400"},
           {"Connection: keep-alive", "411"}}) {
    const RawReply r = service.Send("POST /search.php HTTP/1.1\r\nHost: t\r\n" + head + "\r\n\r\n");
    EXPECT_EQ(std::to_string(r.status), code) << head;
  }
}

TEST(ServiceLimits, PipelinedRequestsAreAnsweredInOrder) {
  ServiceProcess service;
  Socket s(service.port());
  ASSERT_TRUE(s.Write(kLine + "\r\n" + "GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
  const std::string both = s.Read(5);
  const size_t first = both.find("HTTP/1.1 200");
  const size_t second = both.find("HTTP/1.1 200", first + 1);
  ASSERT_NE(second, std::string::npos) << both;
  EXPECT_NE(both.find("</html>"), std::string::npos);
  EXPECT_NE(both.find("ready", second), std::string::npos);
  EXPECT_TRUE(s.closed());
}

TEST(ServiceLimits, PastTheConnectionBoundA503ComesAtOnce) {
  ServiceProcess service(std::vector<std::string>{"--max-connections", "5"});
  ASSERT_GT(service.port(), 0);
  std::vector<Socket> held;
  for (int i = 0; i < 5; ++i) held.emplace_back(service.port());
  const auto [status, seconds] = TimedQuery(service);
  EXPECT_EQ(status, 503);
  EXPECT_LT(seconds, 0.5);
  held.clear();
  // The count drops as the gate sees them close.
  int again = 0;
  for (auto t = Clock::now(); again != 200 && SecondsSince(t) < 5;) again = TimedQuery(service).first;
  EXPECT_EQ(again, 200);
}

TEST(ServiceLimits, AFullQueueAnswers503AndTheQueuedRequestIsStillAnswered) {
  ServiceProcess service(std::vector<std::string>{"--workers", "2", "--max-queue", "1", "--faults"});
  ASSERT_GT(service.port(), 0);
  std::vector<Socket> stalls;
  for (int i = 0; i < 2; ++i) {
    stalls.emplace_back(service.port());
    ASSERT_TRUE(stalls.back().Write("GET /fault/stall?s=3 HTTP/1.1\r\nHost: t\r\n\r\n"));
    ASSERT_NE(stalls.back().Read(5, "<body>").find("<body>"), std::string::npos);  // a worker holds it
  }
  Socket queued(service.port());
  ASSERT_TRUE(queued.Write(kLine + "Connection: close\r\n\r\n"));
  // The queued one waits for a worker; a request after it finds the queue full.
  int status = 0;
  double seconds = 0;
  for (auto t = Clock::now(); status != 503 && SecondsSince(t) < 2;) std::tie(status, seconds) = TimedQuery(service);
  EXPECT_EQ(status, 503);
  EXPECT_LT(seconds, 0.5);
  EXPECT_EQ(queued.Read(10).rfind("HTTP/1.1 200 ", 0), 0u);
}

// The operator asks how the service is while it is overwhelmed: every worker held, the queue full
// and the public's connection bound reached.
TEST(ServiceLimits, HealthAndMetricsAnswerWhenEveryWorkerAndConnectionIsTaken) {
  ServiceProcess service(
      std::vector<std::string>{"--workers", "1", "--max-queue", "1", "--max-connections", "4", "--faults"});
  ASSERT_GT(service.port(), 0);
  Socket stall(service.port()), waiting(service.port()), idle1(service.port()), idle2(service.port());
  ASSERT_TRUE(stall.Write("GET /fault/stall?s=5 HTTP/1.1\r\nHost: t\r\n\r\n"));
  ASSERT_NE(stall.Read(5, "<body>").find("<body>"), std::string::npos);  // the one worker holds it
  ASSERT_TRUE(waiting.Write(kLine + "\r\n"));                           // and this one is queued
  for (const char* path : {"/healthz", "/metrics"}) {
    const auto t = Clock::now();
    const RawReply r = service.Get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_LT(SecondsSince(t), 0.5) << path;
  }
  const RawReply metrics = service.Get("/metrics");
  EXPECT_NE(metrics.body.find("qinghe_workers_busy 1\n"), std::string::npos) << metrics.body;
  EXPECT_NE(metrics.body.find("qinghe_queue_length 1\n"), std::string::npos) << metrics.body;
  // The public past the bound gets a quick 503; the operator's requests still come through.
  EXPECT_EQ(TimedQuery(service).first, 503);
  EXPECT_EQ(service.Get("/healthz").status, 200);
  EXPECT_NE(service.Get("/metrics").body.find("qinghe_refused_total{reason=\"connections\",code=\"503\"} 1\n"),
            std::string::npos);
}

TEST(ServiceLimits, AThousandSlowConnectionsLeaveQueriesAnswered) {
  ServiceProcess service;
  ASSERT_GT(service.port(), 0);
  std::vector<Socket> slow;
  for (int i = 0; i < 1000; ++i) {
    slow.emplace_back(service.port());
    ASSERT_TRUE(slow.back().connected()) << i;
    ASSERT_TRUE(slow.back().Write(i % 2 ? "GET /search.php?p=1&cid=6" : "G"));  // heads begun, never ended
  }
  for (int i = 0; i < 5; ++i) {
    const auto [status, seconds] = TimedQuery(service);
    EXPECT_EQ(status, 200);
    EXPECT_LT(seconds, 0.5);
  }
}

}  // namespace
}  // namespace qs_test
