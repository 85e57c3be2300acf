/*
 * Starts the service executable as a child process with "--port 0" followed by the given
 * arguments, and pipes its stderr back. It reads that pipe, or the --log file when one is given,
 * until a "listening on" line appears, then parses the port from it. A detached thread then keeps
 * draining the pipe. Send opens a new loopback connection for each request, writes the raw bytes
 * and reads the reply, splitting headers from the body. Terminate and the destructor stop the
 * child and reap it.
 */
#include "service_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace qs_test {

// Lowercases both the headers and "name:" and searches for CRLF before the key, so a name only
// matches at the start of a line after the status line. Byte-wise tolower keeps the length, so the
// offsets also hold in the original text. For example, "...\r\nContent-Length:  5" with
// "content-length" gives "5".
std::string HeaderValue(const RawReply& r, const std::string& name) {
  std::string lower = r.headers, key = name + ":";
  auto low = [](std::string& text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  low(lower);
  low(key);
  size_t at = lower.find("\r\n" + key);
  if (at == std::string::npos) return {};
  at += 2 + key.size();
  size_t end = r.headers.find("\r\n", at);
  std::string v = r.headers.substr(at, end == std::string::npos ? std::string::npos : end - at);
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& args) {
  int fds[2];
  // If the pipe fails, no child is started and pid_ stays -1.
  if (pipe(fds) != 0) return;
  pid_ = fork();
  // In the child, stderr is moved onto the pipe's write end before exec; 127 means the exec itself
  // failed.
  if (pid_ == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv{const_cast<char*>(QR_SERVICE_EXE), const_cast<char*>("--port"), const_cast<char*>("0")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(QR_SERVICE_EXE, argv.data());
    _exit(127);
  }
  close(fds[1]);
  stderrFd_ = fds[0];
  // A stderr line names the port: "... listening on 127.0.0.1:PORT ..." (feeds are logged before).
  std::string seen;
  // One 60-second deadline bounds both the log-file loop and the stderr loop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto named = [&] {
    const size_t at = seen.find("listening on ");
    return at != std::string::npos && seen.find('\n', at) != std::string::npos;
  };
  // With --log the line goes to that file instead.
  std::string logFile;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--log") logFile = args[i + 1];
  }
  // Rereads the whole log file every 20 ms, and gives up early once the child has exited.
  while (!logFile.empty() && !named() && std::chrono::steady_clock::now() < deadline && running()) {
    std::ifstream in(logFile, std::ios::binary);
    seen.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!named()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reads one byte at a time, so startOutput_ ends right at the newline of the "listening on"
  // line. The 200 ms poll lets the deadline be checked, and EOF (read gives 0) ends the loop.
  while (!named() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{stderrFd_, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char c;
    if (read(stderrFd_, &c, 1) != 1) break;
    seen.push_back(c);
  }
  const std::string tag = "listening on 127.0.0.1:";
  size_t at = seen.find(tag);
  if (at != std::string::npos) port_ = std::atoi(seen.c_str() + at + tag.size());
  startOutput_ = seen;
  // Keep the pipe drained so the request log never blocks the server.
  int fd = stderrFd_;
  // The thread reads until EOF, so the child's writes never fill the pipe.
  std::thread([fd] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
  }).detach();
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) (void)Terminate(5);  // the exit status only matters to tests that ask for it
}

bool ServiceProcess::running() const {
  if (pid_ <= 0) return false;
  int status = 0;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

// Polls every 50 ms. A child ended by a signal gives 128 plus the signal number; for example,
// SIGTERM (15) gives 143. After the deadline it sends SIGKILL, waits with blocking, and returns
// -1.
int ServiceProcess::Terminate(int seconds) {
  if (pid_ <= 0) return -1;
  (void)kill(pid_, SIGTERM);  // a process that is already gone is reaped below
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  (void)kill(pid_, SIGKILL);
  (void)waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

int ConnectLoopback(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return s;
  close(s);
  return -1;
}

RawReply ServiceProcess::Send(const std::string& request, bool halfClose) const {
  RawReply reply;
  const int s = ConnectLoopback(port_);
  if (s >= 0) {
    // The 10-second receive timeout bounds each recv call.
    timeval tv{10, 0};
    (void)setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);  // without it a read may only wait longer
    size_t sent = 0;
    while (sent < request.size()) {
      // MSG_NOSIGNAL turns a peer that has already closed into an error instead of SIGPIPE; the
      // loop also resends after partial writes.
      ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (halfClose) (void)shutdown(s, SHUT_WR);  // the server may already have closed; reading tells
    std::string all;
    char buf[65536];
    ssize_t n;
    // Until the server closes, or the body that Content-Length announces is complete (after an
    // error reply the server keeps the connection open until its read timeout).
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) {
      all.append(buf, static_cast<size_t>(n));
      // Once the blank line has arrived, it stops when the body holds Content-Length bytes; for
      // example, "Content-Length: 5" with 5 bytes after the 4-byte separator.
      size_t split = all.find("\r\n\r\n");
      if (split == std::string::npos) continue;
      reply.headers = all.substr(0, split);
      std::string length = HeaderValue(reply, "Content-Length");
      if (!length.empty() && all.size() - split - 4 >= std::strtoull(length.c_str(), nullptr, 10)) break;
    }
    size_t split = all.find("\r\n\r\n");
    // Byte 9 of "HTTP/1.1 200" is the first status digit.
    if (all.rfind("HTTP/1.", 0) == 0 && all.size() > 12) reply.status = std::atoi(all.c_str() + 9);
    // With no separator, split is npos: headers get the whole reply and the body stays empty.
    reply.headers = all.substr(0, split);
    if (split != std::string::npos) reply.body = all.substr(split + 4);
    close(s);
  }
  return reply;
}

}  // namespace qs_test
