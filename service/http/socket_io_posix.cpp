/*
 * POSIX versions of the socket calls declared in socket_io.h. Poll, Recv and Send repeat a call
 * that a signal interrupted (EINTR), so callers see only a real result or a real error. SendNow
 * makes a single attempt and never waits. WakeSocket is a non-blocking UDP socket on loopback that
 * is connected to its own address: Wake's datagram makes it readable for Poll, and Drain empties
 * it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "service/http/socket_io.h"

namespace qs::net {

int Poll(pollfd* entries, size_t count, int timeoutMs) {
  for (;;) {
    const int n = ::poll(entries, static_cast<nfds_t>(count), timeoutMs);
    // A retry after EINTR starts the full timeout again, so the total wait can be longer than
    // `timeoutMs`.
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WaitFor(socket_t sock, short events, int timeoutMs) {
  // revents starts at 0, and poll fills it in.
  pollfd p{sock, events, 0};
  return Poll(&p, 1, timeoutMs) > 0;
}

long Recv(socket_t sock, char* buf, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(sock, buf, size, 0);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

long Send(socket_t sock, const char* buf, size_t size) {
  for (;;) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with -1 (EPIPE) instead of raising SIGPIPE.
    const ssize_t n = ::send(sock, buf, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

long SendNow(socket_t sock, const char* buf, size_t size) {
  // MSG_DONTWAIT makes only this call non-blocking and leaves the socket's mode as it was. A full
  // buffer gives -1 with EAGAIN, and EINTR is not retried.
  return static_cast<long>(::send(sock, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

void ShutdownSend(socket_t sock) { (void)::shutdown(sock, SHUT_WR); }  // the peer may be gone already
bool Relisten(socket_t sock, int backlog) { return ::listen(sock, backlog) == 0; }
void Close(socket_t sock) { (void)::close(sock); }

std::string PeerAddress(socket_t sock, int* port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  char text[INET6_ADDRSTRLEN] = "";
  *port = 0;
  // On failure the text is empty and the port is 0.
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  // Only IPv4 is formatted; any other address family gives empty text and port 0.
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    (void)inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  }
  return text;
}

WakeSocket::WakeSocket() {
  // The zeroed address leaves the port at 0, so bind picks a free port. getsockname then reads
  // that port back, so connect can aim at the socket itself.
  sock_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock_ < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // A failure at any of the three steps closes the socket and marks it invalid, so ok() returns
  // false.
  if (bind(sock_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(sock_, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    (void)::close(sock_);
    sock_ = INVALID_SOCKET;
  }
}

WakeSocket::~WakeSocket() {
  if (ok()) (void)::close(sock_);
}

void WakeSocket::Wake() { (void)::send(sock_, "w", 1, 0); }  // a full buffer already wakes the poll

void WakeSocket::Drain() {
  char buf[64];
  // The loop ends when recv returns -1 (EAGAIN once no datagram is left on this non-blocking
  // socket).
  while (::recv(sock_, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace qs::net
