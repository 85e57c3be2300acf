// Runs the real qinghe-service on a free loopback port for the length of a test, and talks raw
// HTTP to it (raw, so broken and binary requests go out exactly as written).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace qs_test {

struct RawReply {
  int status = 0;  // 0: no status line came back
  std::string headers;
  std::string body;
};

// A socket connected to 127.0.0.1:`port`; -1 when it could not connect.
int ConnectLoopback(int port);

// Value of a reply header (name case ignored), "" when absent.
std::string HeaderValue(const RawReply& r, const std::string& name);

class ServiceProcess {
 public:
  explicit ServiceProcess(const std::string& extraArg = "")
      : ServiceProcess(extraArg.empty() ? std::vector<std::string>{} : std::vector<std::string>{extraArg}) {}
  // Starts it with these arguments after "--port 0".
  explicit ServiceProcess(const std::vector<std::string>& args);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // What it wrote to stderr up to its "listening on" line, or until it ended without one.
  const std::string& startOutput() const { return startOutput_; }
  bool running() const;
  // Sends `request` as bytes, reads until the server closes. `halfClose` ends the sending side
  // at once, for requests that would otherwise wait out the server's read timeout.
  RawReply Send(const std::string& request, bool halfClose = false) const;
  // GET `target` with Connection: close.
  RawReply Get(const std::string& target) const { return Send("GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"); }
  // SIGTERM (when still running), then the exit status (-1 if it had to be killed after `seconds`).
  int Terminate(int seconds);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int stderrFd_ = -1;
  std::string startOutput_;
};

}  // namespace qs_test
