// Shared pieces of the Windows benchmarks: medians, scratch copies of a program, started
// processes ended by their own handle, loopback hosts and Markdown tables.
#pragma once
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "win/control_ids.h"

namespace bench {

struct Options {
  int runs = 15;           // repetitions behind every median
  unsigned servicePort = 0;  // the reference service (QR_SERVICE_PORT)
};

double Median(std::vector<double> v);
double Max(const std::vector<double>& v);
std::string Fixed(double v, int decimals);

// A copy of `exe` (a file beside qr_bench.exe) in a scratch folder of its own with the given
// config.ini; the folder goes when the copy does.
class ScratchCopy {
 public:
  ScratchCopy(const std::wstring& exeName, const std::string& configIni);
  ~ScratchCopy();
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
  bool ok() const { return ok_; }
  const std::wstring& exe() const { return exe_; }
  const std::wstring& folder() const { return folder_; }
  // An ASCII token found in the folder's path, and so in the started process's command line.
  const std::string& token() const { return token_; }

 private:
  std::wstring folder_, exe_;
  std::string token_;
  bool ok_ = false;
};

// A process started by the benchmark; ended (only it) when dropped.
class Child {
 public:
  Child() = default;
  Child(Child&& o) noexcept;
  Child& operator=(Child&& o) noexcept;
  ~Child();
  static std::optional<Child> Start(const ScratchCopy& copy, const std::wstring& arguments = L"");
  DWORD pid() const { return pid_; }
  HANDLE handle() const { return process_; }
  bool Running() const;
  void End();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// config.ini with the bus host and the three browser hosts.
std::string IniWith(const std::string& busHost, const std::string& browserHost);
std::string Loopback(unsigned port);

// Private bytes and working set of a process, in MB: the working set from GetProcessMemoryInfo;
// private bytes from Linux (RssAnon of `proc`), because Wine's PrivateUsage of another process
// reads 0.
struct Memory {
  double privateMb = 0, workingSetMb = 0;
};
std::optional<Memory> MemoryOf(HANDLE process, const std::wstring& proc);

// The main window of the program (or of a window of `windowClass` with the same pickers) once it
// is visible with both pickers filled, or nullptr.
HWND ReadyMainWindow(DWORD pid, const wchar_t* windowClass = QR_MAIN_CLASS);
// Picks line query, 直辖市/北京 and "1路" in the program's main window.
void PrepareLineQuery(HWND main);
// Presses 查询 and waits until the result box leaves the waiting text; milliseconds, or nothing.
std::optional<double> TimedQuery(HWND main, DWORD timeoutMs);

// Linux's view of a process under Wine, through the Z: drive: the whole of a /proc file, each entry
// of a folder, the /proc folder of the process whose command line holds `token`, and its anonymous
// resident memory (RssAnon) in MB, which is what Wine reports as private bytes of its own process.
std::string ReadWhole(const std::wstring& path);
template <class Fn>
void ForEachEntry(const std::wstring& folder, Fn fn) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name != L"." && name != L"..") fn(name);
  } while (FindNextFileW(find, &fd));
  (void)FindClose(find);  // the listing is done either way
}

std::wstring ProcFolderOf(const std::string& token);
std::optional<double> RssAnonMb(const std::wstring& proc);

void PrintTable(const std::string& title, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows);
// One goal beside the figure it is judged by: "Goal: <goal>: <figure>: met" (or "not met").
// scripts/bench.sh gathers these lines at the end of its output.
void PrintGoal(const std::string& goal, const std::string& figure, bool met);
// Whether `v` as printed with `decimals` decimals is at most `limit`: the verdict agrees with the
// figure beside it.
bool AtMostAsPrinted(double v, double limit, int decimals);

// The benchmarks; each prints its tables.
void StartupBench(const Options& o);
void MemoryBench(const Options& o);
void QueryBench(const Options& o);
void IdleBench(const Options& o);

}  // namespace bench
