#include "backtrace.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "environment.h"
#include "unique_handle.h"

namespace e2e {

std::string Backtrace(DWORD pid, int maxLines) {
  const std::wstring out = DriverFolder() + L"\\e2e-backtrace.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  UniqueHandle file = OwnHandle(CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = si.hStdError = file.get();
  si.hStdInput = nullptr;
  std::wstring command = L"winedbg.exe --command \"bt all\" " + std::to_wstring(pid);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return {};
  UniqueHandle process(pi.hProcess), thread(pi.hThread);
  if (WaitForSingleObject(process.get(), 15000) != WAIT_OBJECT_0)
    (void)TerminateProcess(process.get(), 1);  // a stuck debugger only costs the text
  file.reset();
  // "bt all" walks every process of the prefix; kept are the blocks of this one and of the shell,
  // whose tray window the program waits on in its exit.
  char own[32];
  (void)snprintf(own, sizeof own, "in process %04lx ", static_cast<unsigned long>(pid));
  std::ifstream in(out.c_str(), std::ios::binary);
  std::string mine, shell, line;
  std::string* into = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("Backtracing for thread", 0) == 0)
      into = line.find(own) != std::string::npos ? &mine
             : line.find("explorer.exe") != std::string::npos ? &shell
                                                               : nullptr;
    if (into) *into += line + "\n";
  }
  // The program's own stacks first, then the shell's, cut to `maxLines` lines in all.
  std::istringstream both(mine + shell);
  std::string text;
  for (int n = 0; n < maxLines && std::getline(both, line); ++n) text += line + "\n";
  return text;
}

}  // namespace e2e
