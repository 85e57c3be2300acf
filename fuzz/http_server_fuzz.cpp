// Raw bytes to the service's HTTP server over loopback, as a client would send them and then end
// its side. Whatever comes, the server answers with well-formed answers only, refuses at most once
// and then says nothing more, and lives on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>

#include "service/server/http_server.h"

namespace {

// What came back, for the report of the input that broke a rule.
qs::HttpServer* server = nullptr;

[[noreturn]] void Broken(const char* rule, const std::string& got) {
  const qs::ServerStats& st = server->stats();
  std::fprintf(stderr, "http_server_fuzz: %s; accepted %llu, open %lld, queued %lld, busy %lld; the server sent %zu bytes:\n%.*s\n",
               rule, static_cast<unsigned long long>(st.accepted.load()), static_cast<long long>(st.open.load()),
               static_cast<long long>(st.queued.load()), static_cast<long long>(st.busy.load()), got.size(),
               static_cast<int>(std::min<size_t>(got.size(), 2000)), got.data());
  std::abort();
}

qs::HttpServer* StartServer() {
  qs::ServerLimits limits;
  limits.workers = 2;
  limits.idle = std::chrono::milliseconds(2000);
  limits.requestHead = std::chrono::milliseconds(2000);
  qs::Routes routes;
  routes.answer = [](const qs::Request& r) { return qs::Reply{200, "text/plain", r.target, {}, 0, nullptr}; };
  routes.operations = [](const qs::Request& r, const qs::ServerStats&) -> std::optional<qs::Reply> {
    if (r.path != "/healthz") return std::nullopt;
    return qs::Reply{200, "text/plain", "ready", {}, 1, nullptr};
  };
  routes.refusal = [](qs::Refusal why) { return qs::Reply{0, "text/plain", qs::RefusalName(why), {}, -1, nullptr}; };
  // Reachable for the process's life: its thread serves until the fuzzer exits.
  auto* server = new qs::HttpServer(limits, routes);
  if (!server->Listen(0, nullptr, nullptr)) std::abort();
  std::thread([server] { server->Run(); }).detach();
  return server;
}

std::string Exchange(int port, const uint8_t* data, size_t size) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Each exchange ends in the client's TIME_WAIT (it ends its side first); spread over 200
  // loopback addresses, thousands a second never run out of ports.
  static unsigned next = 0;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + (next++ % 200));
  if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    std::perror("http_server_fuzz: bind");
    std::abort();
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // libFuzzer's timers interrupt system calls: an interrupted connect goes on by itself.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int error = errno;
    if (error == EINTR) {
      pollfd p{fd, POLLOUT, 0};
      while (poll(&p, 1, 5000) < 0 && errno == EINTR) {
      }
      socklen_t len = sizeof error;
      (void)getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
    }
    if (error != 0 && error != EINTR) {
      std::fprintf(stderr, "http_server_fuzz: connect: %s\n", std::strerror(error));
      std::abort();
    }
  }
  for (size_t at = 0; at < size;) {
    const ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // refused and closed mid-way
    at += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, 5000);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) Broken("neither an answer nor the end in 5 s", got);
    char buf[16384];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (server == nullptr) server = StartServer();
  const std::string got = Exchange(server->port(), data, size);
  size_t at = 0;
  bool refused = false;
  while (at < got.size()) {
    if (refused) Broken("an answer after a refusal", got);
    if (got.compare(at, 9, "HTTP/1.1 ") != 0) Broken("not a status line", got);
    const size_t headEnd = got.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) Broken("a head without its end", got);
    const std::string head = got.substr(at, headEnd + 4 - at);
    const int status = std::atoi(head.c_str() + 9);
    const size_t cl = head.find("Content-Length: ");
    if (cl == std::string::npos) Broken("no Content-Length", got);
    const size_t length = std::strtoul(head.c_str() + cl + 16, nullptr, 10);
    refused = status != 200;
    // A HEAD's answer has no body: the next answer (or the end) follows its head at once. A body
    // here, a target, never holds the space of "HTTP/1.1 ".
    const size_t next = headEnd + 4;
    const bool bodiless = next == got.size() || got.compare(next, 9, "HTTP/1.1 ") == 0;
    at = next + (bodiless ? 0 : length);
    if (at > got.size()) Broken("a body cut short", got);
  }
  return 0;
}
