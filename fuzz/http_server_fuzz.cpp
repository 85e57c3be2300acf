// Raw bytes to the service's HTTP server over loopback, as a client would send them and then end
// its side. Whatever comes, the server answers with well-formed answers only, refuses at most once
// and then says nothing more, and lives on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "service/server/http_server.h"

namespace {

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
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  for (size_t at = 0; at < size;) {
    const ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
    if (n <= 0) break;  // refused and closed mid-way
    at += static_cast<size_t>(n);
  }
  shutdown(fd, SHUT_WR);
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) std::abort();  // a server that neither answers nor closes
    char buf[16384];
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qs::HttpServer* server = StartServer();
  const std::string got = Exchange(server->port(), data, size);
  size_t at = 0;
  bool refused = false;
  while (at < got.size()) {
    if (refused) std::abort();  // nothing after a refusal
    if (got.compare(at, 9, "HTTP/1.1 ") != 0) std::abort();
    const size_t headEnd = got.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) std::abort();
    const std::string head = got.substr(at, headEnd + 4 - at);
    const int status = std::atoi(head.c_str() + 9);
    const size_t cl = head.find("Content-Length: ");
    if (cl == std::string::npos) std::abort();
    const size_t length = std::strtoul(head.c_str() + cl + 16, nullptr, 10);
    refused = status != 200;
    // A HEAD's answer has no body: the next answer (or the end) follows its head at once. A body
    // here, a target, never holds the space of "HTTP/1.1 ".
    const size_t next = headEnd + 4;
    const bool bodiless = next == got.size() || got.compare(next, 9, "HTTP/1.1 ") == 0;
    at = next + (bodiless ? 0 : length);
    if (at > got.size()) std::abort();
  }
  return 0;
}
