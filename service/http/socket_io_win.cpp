/*
 * Winsock versions of the same calls. Recv and Send make a single call with the size cast to int
 * and no EINTR loop. SendNow switches the socket itself to non-blocking, and that mode stays for
 * every later call. WakeSocket builds the same self-connected loopback UDP socket, here with
 * WSASocketW and ioctlsocket.
 */
#include <httplib.h>  // winsock2.h first

#include "service/http/socket_io.h"

namespace qs::net {

int Poll(pollfd* entries, size_t count, int timeoutMs) {
  // WSAPoll reports an error as SOCKET_ERROR, which is -1, so its results match the POSIX Poll.
  return WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
}

bool WaitFor(socket_t sock, short events, int timeoutMs) {
  pollfd p{sock, events, 0};
  return Poll(&p, 1, timeoutMs) > 0;
}

long Recv(socket_t sock, char* buf, size_t size) { return ::recv(sock, buf, static_cast<int>(size), 0); }
// No flag is needed against SIGPIPE, since Winsock raises no such signal.
long Send(socket_t sock, const char* buf, size_t size) { return ::send(sock, buf, static_cast<int>(size), 0); }
long SendNow(socket_t sock, const char* buf, size_t size) {
  u_long nonBlocking = 1;
  (void)ioctlsocket(sock, FIONBIO, &nonBlocking);  // a failure leaves a blocking send with its timeout
  return ::send(sock, buf, static_cast<int>(size), 0);
}

void ShutdownSend(socket_t sock) { (void)::shutdown(sock, SD_SEND); }  // the peer may be gone already
bool Relisten(socket_t sock, int backlog) { return ::listen(sock, backlog) == 0; }  // the build sets httplib's own
void Close(socket_t sock) { (void)::closesocket(sock); }

std::string PeerAddress(socket_t sock, int* port) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  char text[INET6_ADDRSTRLEN] = "";
  *port = 0;
  // On failure the text is empty and the port is 0.
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
  // Only IPv4 is formatted; any other address family gives empty text and port 0.
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    (void)inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  }
  return text;
}

WakeSocket::WakeSocket() {
  // WSA_FLAG_NO_HANDLE_INHERIT keeps child processes from inheriting the socket.
  sock_ = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (sock_ == INVALID_SOCKET) return;
  u_long nonBlocking = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  // The socket is made non-blocking first, so Drain can never block. Bind then takes port 0,
  // getsockname reads back the chosen port, and connect aims the socket at itself.
  if (ioctlsocket(sock_, FIONBIO, &nonBlocking) != 0 || bind(sock_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(sock_, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    (void)closesocket(sock_);
    sock_ = INVALID_SOCKET;
  }
}

WakeSocket::~WakeSocket() {
  if (ok()) (void)closesocket(sock_);
}

void WakeSocket::Wake() { (void)::send(sock_, "w", 1, 0); }  // a full buffer already wakes the poll

void WakeSocket::Drain() {
  char buf[64];
  // The loop ends on SOCKET_ERROR, which comes once no datagram is left (WSAEWOULDBLOCK).
  while (::recv(sock_, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace qs::net
