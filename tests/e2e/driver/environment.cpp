/*
 * Reads the driver's surroundings from its own process: the folder of its exe, the program's path
 * and the service ports from environment variables, a free loopback port found by binding to port
 * 0, and text in the system's ANSI code page. Each function stands alone and keeps no state
 * between calls.
 */
#include "environment.h"

#include <winsock2.h>
#include <windows.h>

#include <cwchar>

#include "unique_handle.h"

namespace e2e {
namespace {

// A value of 1024 units or more makes the call return the size it needs and copy nothing, and an
// unset variable returns 0; both give an empty string.
std::wstring EnvVar(const wchar_t* name) {
  wchar_t buf[1024];
  DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

// A missing, non-numeric or too large value gives 0, the same as not given: "70000" parses to
// 70000, which fails the 65536 check.
unsigned PortVar(const wchar_t* name) {
  std::wstring v = EnvVar(name);
  unsigned long p = v.empty() ? 0 : std::wcstoul(v.c_str(), nullptr, 10);
  return p < 65536 ? static_cast<unsigned>(p) : 0;
}

}  // namespace

std::wstring DriverFolder() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  // Cut at the last separator of either kind; with none, npos keeps the whole path.
  return p.substr(0, p.find_last_of(L"\\/"));
}

std::wstring ProgramUnderTest() {
  std::wstring exe = EnvVar(L"QR_EXE");
  return exe.empty() ? DriverFolder() + L"\\QingheRide.exe" : exe;
}

unsigned ServicePort() { return PortVar(L"QR_SERVICE_PORT"); }
unsigned Utf8ServicePort() { return PortVar(L"QR_SERVICE_UTF8_PORT"); }
unsigned GtfsServicePort() { return PortVar(L"QR_SERVICE_GTFS_PORT"); }

// Binding port 0 lets the system pick a free port, which getsockname then reads back; when either
// call fails, the discard port 9 stays.
unsigned ClosedPort() {
  const WinsockScope winsock;
  if (!winsock.ok()) return 9;  // the discard port: closed on loopback here
  unsigned port = 9;
  // Closed at the end of the block: the port is only needed as one where nobody listens.
  if (const UniqueSocket s{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)}) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    if (bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      port = ntohs(a.sin_port);
    }
  }
  return port;
}

std::string ToAnsi(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call only measures; the second fills, and a failure of either leaves an empty
  // string.
  int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) {
    n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  }
  out.resize(n > 0 ? n : 0);
  return out;
}

bool AnsiIsChinese() { return GetACP() == 936; }

}  // namespace e2e
