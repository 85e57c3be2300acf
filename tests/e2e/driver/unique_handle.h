// The driver owns its kernel handles and sockets with the program's own owners.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include "win/handles_win.h"

namespace e2e {

using qr::UniqueHandle;
using UniqueSocket = qr::UniqueAny<SOCKET, closesocket, INVALID_SOCKET>;

// Winsock started for as long as the scope lives.
class WinsockScope {
 public:
  WinsockScope() {
    WSADATA wsa;
    ok_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }
  WinsockScope(const WinsockScope&) = delete;
  WinsockScope& operator=(const WinsockScope&) = delete;
  ~WinsockScope() {
    if (ok_) (void)WSACleanup();  // balanced with the start-up; nothing to do on failure
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// CreateFile and CreateToolhelp32Snapshot answer INVALID_HANDLE_VALUE, not null, when they fail.
inline UniqueHandle OwnHandle(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace e2e
