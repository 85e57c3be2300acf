// The few socket calls the connection gate makes, natively (socket_io_posix.cpp) and with Winsock
// (socket_io_win.cpp). Sockets here are httplib's socket_t; pollfd is the system's.
#pragma once
#include <httplib.h>  // socket_t; on Windows winsock2.h, which holds pollfd
#ifndef _WIN32
#include <poll.h>
#endif

#include <cstddef>
#include <string>

namespace qs::net {

// poll() / WSAPoll(): the number of entries with events, 0 on timeout, -1 on error.
int Poll(pollfd* entries, size_t count, int timeoutMs);
// Waits up to `timeoutMs` for `sock` to have `events` (POLLIN or POLLOUT); true when it has.
bool WaitFor(socket_t sock, short events, int timeoutMs);
// One recv / send; -1 on error, 0 from Recv at the peer's end. Send never raises SIGPIPE.
long Recv(socket_t sock, char* buf, size_t size);
long Send(socket_t sock, const char* buf, size_t size);
// What the socket's buffer takes now, never waiting (a refusal sent from the poll thread must not
// stall it on a client that reads nothing); the socket stays non-blocking on Windows.
long SendNow(socket_t sock, const char* buf, size_t size);
void ShutdownSend(socket_t sock);
// listen() again on a listening socket: Linux takes the new backlog (httplib's is 5).
bool Relisten(socket_t sock, int backlog);
void Close(socket_t sock);
// The peer's address as text ("127.0.0.1") and its port.
std::string PeerAddress(socket_t sock, int* port);

// A loopback UDP socket that sends to itself: a thread blocked in Poll on it wakes when another
// calls Wake (a pipe would do natively, but WSAPoll takes sockets alone).
class WakeSocket {
 public:
  WakeSocket();
  ~WakeSocket();
  WakeSocket(const WakeSocket&) = delete;
  WakeSocket& operator=(const WakeSocket&) = delete;
  bool ok() const { return sock_ != INVALID_SOCKET; }
  socket_t socket() const { return sock_; }
  void Wake();
  void Drain();  // reads every pending wake-up

 private:
  socket_t sock_ = INVALID_SOCKET;
};

}  // namespace qs::net
