// What the service asks of the system it runs on: host_posix.cpp natively, host_win.cpp on
// Windows. Each also holds the process's entry point, which hands the arguments as UTF-8 to
// RunService (main.cpp).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The whole service; `argv` in UTF-8, the program's name first. Its exit code.
int RunService(const std::vector<std::string>& argv);

inline constexpr bool kOnWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

// One message line to stderr: on a Windows console as UTF-16 (readable under any code page),
// else as UTF-8 bytes.
void WriteStderrLine(std::string_view utf8);

// The folder of the running exe, in UTF-8; `argv0` where the system cannot say.
std::string ExeFolder(const std::string& argv0);

// Set on the listening socket (its native handle) before the bind: the socket takes the port for
// itself, so a second copy started on the same port fails to bind instead of sharing it.
void UseThePortAlone(std::uintptr_t socket);

// Why 127.0.0.1:`port` cannot be listened on, after a failed bind, as the end of a message line.
std::string WhyCannotListen(int port);

// The service's instance object (Windows: the named mutex installers look for), held for the
// owner's life; natively nothing.
class InstanceMark {
 public:
  InstanceMark();
  ~InstanceMark();
  InstanceMark(const InstanceMark&) = delete;
  InstanceMark& operator=(const InstanceMark&) = delete;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

// Sets the inherited event `handle` (Windows); false with why when it is no event of ours.
bool SignalReady(std::uintptr_t handle, std::string* why);

// Hands memory the allocator holds free back to the system (glibc keeps a freed feed set's pages
// otherwise, so a reload would look like it never freed the old set); nothing on Windows.
void ReturnFreedMemory();

// As the service ends: after an error, keeps a console window that would close with the message
// in it open until a key is pressed (Windows; the rule is console_rules.h).
void HoldConsoleAfterError(int exitCode, bool logToFile);

}  // namespace qs
