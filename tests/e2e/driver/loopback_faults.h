// A small HTTP server on 127.0.0.1 inside the driver that answers every request with a chosen
// fault (refused, reset, stall, trickle, huge body, redirect loop, odd charsets, 500) or relays it to the
// reference service. The program's request path is fixed, so the fault is keyed by this server's
// port, which the test writes into config.ini as bushost.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "unique_handle.h"

namespace e2e {

// One accepted connection: the request's target and a few ways to answer it.
class FaultConnection {
 public:
  FaultConnection(UniqueSocket s, HANDLE stopEvent) : s_(std::move(s)), stop_(stopEvent) {}
  ~FaultConnection();
  FaultConnection(const FaultConnection&) = delete;
  FaultConnection& operator=(const FaultConnection&) = delete;

  // Reads the request head; false when the client went away first.
  bool ReadRequest();
  const std::string& target() const { return target_; }
  bool Send(const std::string& bytes);
  // Closes with a TCP reset instead of an orderly end.
  void Reset();
  // Waits until the server stops or `ms` pass; false when the server stopped.
  bool Wait(DWORD ms) const;

 private:
  UniqueSocket s_;
  HANDLE stop_;
  std::string target_;
};

using FaultHandler = std::function<void(FaultConnection&)>;

class FaultServer {
 public:
  FaultServer();
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  bool ok() const { return port_ != 0; }
  unsigned port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // How the next requests are answered.
  void Answer(FaultHandler handler);
  // Stops listening (connections are then refused) or listens again on the same port.
  void Refuse();
  bool Listen();
  int requests() const { return requests_.load(); }

 private:
  void AcceptLoop(SOCKET listener);
  FaultHandler Current();

  unsigned port_ = 0;
  UniqueHandle stop_;
  std::mutex mutex_;
  FaultHandler handler_;
  UniqueSocket listener_;  // taken away (and so closed) by Refuse
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  std::atomic<int> requests_{0};
};

// An HTTP response with Content-Length and Connection: close.
std::string HttpResponse(int status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders = "");
// A line-query answer "相关信息" + inner + "复制此结果" in GBK bytes (code page 936), labelled in <meta>.
std::string MarkedGbkPage(const std::wstring& inner, const std::string& metaCharset);
std::string ToCodePage(const std::wstring& text, UINT codePage);

// Handlers for the faults of the end-to-end tests.
FaultHandler RelayTo(unsigned servicePort, const std::string& target = "");  // "": the request's own
FaultHandler ResetMidBody();
// Headers and the body's first bytes, then nothing; `sent` (when given) turns true once they are out.
FaultHandler StallAfterHeaders(std::atomic<bool>* sent = nullptr);
// Headers, then one body byte every `stepMs`, until the client goes away or the server stops.
FaultHandler Trickle(DWORD stepMs = 2000);
FaultHandler HugeBody(size_t bytes);
FaultHandler RedirectLoop();
FaultHandler Fixed(std::string response);

}  // namespace e2e
