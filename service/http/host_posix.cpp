#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "service/http/host.h"

int main(int argc, char** argv) { return qs::RunService(std::vector<std::string>(argv, argv + argc)); }

namespace qs {

void WriteStderrLine(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string ExeFolder(const std::string& argv0) { return std::filesystem::path(argv0).parent_path().string(); }

namespace {

// SO_REUSEADDR only: a restart may reuse a port left in TIME_WAIT, but (unlike SO_REUSEPORT) a
// second listener on it is refused.
void SetOptions(int sock) {
  const int yes = 1;
  (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // without it a restart may wait out TIME_WAIT
}

}  // namespace

void UseThePortAlone(std::uintptr_t socket) { SetOptions(static_cast<int>(socket)); }

std::string WhyCannotListen(int port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return std::error_code(errno, std::generic_category()).message();
  SetOptions(sock);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  if (bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(sock, 1) != 0) error = errno;
  (void)close(sock);  // a probe: nothing was sent
  if (error == EADDRINUSE) return "the port is in use (is another qinghe-service running?)";
  if (error == EACCES) return "not allowed to listen on this port";
  if (error != 0) return std::error_code(error, std::generic_category()).message();
  return "the bind failed, but the port is free now";
}

struct InstanceMark::Held {};
InstanceMark::InstanceMark() = default;
InstanceMark::~InstanceMark() = default;

bool SignalReady(std::uintptr_t, std::string* why) {
  if (why) *why = "no event handles here";
  return false;
}

void ReturnFreedMemory() { (void)malloc_trim(0); }  // whether anything was returned does not matter

void HoldConsoleAfterError(int, bool) {}

}  // namespace qs
