// One copy of the program in a scratch folder of its own: config.ini written byte for byte,
// launched, its main window found by class and owner process, ended (only this process) at teardown.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "unique_handle.h"

namespace e2e {

// A config.ini in the ANSI code page with CR LF lines: "[system]" and the given "key=value" lines.
std::string IniBytes(const std::vector<std::string>& lines);
// The [system] section pointing every host at the reference service on `port`, then `lines`.
std::string IniWithHosts(unsigned port, const std::vector<std::string>& lines = {});

class Process {
 public:
  Process() = default;
  Process(UniqueHandle process, DWORD pid) : handle_(std::move(process)), pid_(pid) {}
  Process(Process&&) noexcept = default;
  Process& operator=(Process&&) noexcept = default;
  ~Process();

  DWORD pid() const { return pid_; }
  bool Running() const;
  // Waits for the process to end; its exit code, or nothing on time-out.
  std::optional<DWORD> WaitExit(DWORD timeoutMs) const;
  // Ends this process (never any other) and waits for it.
  void Terminate();

 private:
  UniqueHandle handle_;
  DWORD pid_ = 0;
};

class AppUnderTest {
 public:
  // `configIni`: bytes of config.ini, or nothing for no file. `subfolder`: the copy goes into a
  // folder of that name inside the scratch folder (a name outside the code page, say).
  explicit AppUnderTest(std::optional<std::string> configIni, const std::wstring& subfolder = {});
  AppUnderTest(const AppUnderTest&) = delete;
  AppUnderTest& operator=(const AppUnderTest&) = delete;
  ~AppUnderTest();

  const std::wstring& folder() const { return folder_; }
  std::wstring IniPath() const { return folder_ + L"\\config.ini"; }
  std::optional<std::string> ReadIni() const;
  bool Ready() const { return ready_; }

  // Starts one more process of the copy; the first one is kept as the app's own.
  std::optional<Process> StartProcess() const;
  // Starts the app and waits for its visible main window.
  HWND Start();
  HWND main() const { return main_; }
  Process& process() { return process_; }
  HWND Control(int id) const { return GetDlgItem(main_, id); }

 private:
  std::wstring root_, folder_;
  bool ready_ = false;
  std::string notReady_;  // the step that failed, when not ready
  Process process_;
  HWND main_ = nullptr;
};

}  // namespace e2e
