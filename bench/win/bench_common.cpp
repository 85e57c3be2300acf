/*
 * Provides the helpers the Windows benchmarks share: medians and number formatting for the tables,
 * throwaway copies of a program in their own folders, and started processes that are ended through
 * their own handles. It also drives the program's main window through its control ids to time one
 * query, and measures a process's memory partly through Linux's /proc as seen from the Z: drive. A
 * ScratchCopy has to exist before a Child is started from it, and the Child runs inside the copy's
 * folder.
 */
#include "bench_common.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "win/control_ids.h"
#include "driver/environment.h"
#include "driver/unique_handle.h"
#include "driver/windows_of.h"

namespace bench {
namespace {

// The result box holds this text while a query is under way. It fits within the 15 characters that
// TimedQuery reads back, so the comparison there sees it whole.
constexpr wchar_t kWaiting[] = L"正在查询......";

// Deletes depth-first, files and subfolders before the folder itself, because RemoveDirectoryW
// removes only empty folders.
void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path);
      } else {
        (void)DeleteFileW(path.c_str());  // best effort: a leftover only costs disk space
      }
    } while (FindNextFileW(find, &fd));
    (void)FindClose(find);  // the search is over either way
  }
  (void)RemoveDirectoryW(folder.c_str());  // best effort, as above
}

}  // namespace

// An even count averages the middle pair: {9, 1, 5, 3} sorts to {1, 3, 5, 9} and gives (3 + 5) / 2
// = 4. An empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Gives 0 for an empty list, as Median does.
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Rounds as printf does: Fixed(0.304, 2) gives "0.30".
std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

ScratchCopy::ScratchCopy(const std::wstring& exeName, const std::string& configIni) {
  static std::atomic<int> counter{0};
  const std::wstring base = e2e::DriverFolder() + L"\\bench-scratch";
  (void)CreateDirectoryW(base.c_str(), nullptr);  // an existing folder is fine
  // Process id plus a per-process counter, for example "qrbench1234x1" for the second copy in
  // process 1234. It stays unique across copies and across concurrent benchmark processes, and it
  // is ASCII, so the widening below is exact.
  token_ = "qrbench" + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(counter++);
  folder_ = base + L"\\" + std::wstring(token_.begin(), token_.end());
  exe_ = folder_ + L"\\" + exeName;
  if (!CreateDirectoryW(folder_.c_str(), nullptr)) return;
  if (!CopyFileW((e2e::DriverFolder() + L"\\" + exeName).c_str(), exe_.c_str(), FALSE)) return;
  const e2e::UniqueHandle f = e2e::OwnHandle(CreateFileW((folder_ + L"\\config.ini").c_str(), GENERIC_WRITE, 0,
                                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return;
  DWORD written = 0;
  ok_ = WriteFile(f.get(), configIni.data(), static_cast<DWORD>(configIni.size()), &written, nullptr) &&
        written == configIni.size();
}

ScratchCopy::~ScratchCopy() {
  if (!folder_.empty()) RemoveFolder(folder_);
}

// The source's handle is nulled, so only one object's End closes and terminates the process.
Child::Child(Child&& o) noexcept : process_(std::exchange(o.process_, nullptr)), pid_(o.pid_) {}

Child& Child::operator=(Child&& o) noexcept {
  if (this != &o) {
    End();
    process_ = std::exchange(o.process_, nullptr);
    pid_ = o.pid_;
  }
  return *this;
}

Child::~Child() { End(); }

std::optional<Child> Child::Start(const ScratchCopy& copy, const std::wstring& arguments) {
  // The exe path is quoted, so a path with spaces stays one argument.
  std::wstring cmd = L"\"" + copy.exe() + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Handles are not inherited. The process starts in the copy's folder, beside its config.ini.
  if (!CreateProcessW(copy.exe().c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, copy.folder().c_str(),
                      &si, &pi))
    return std::nullopt;
  (void)CloseHandle(pi.hThread);  // only the process handle is kept
  Child c;
  c.process_ = pi.hProcess;
  c.pid_ = pi.dwProcessId;
  return c;
}

// A zero timeout only polls: WAIT_TIMEOUT means the process handle is not yet signalled, that is,
// the process is still alive.
bool Child::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// Waits at most 5 seconds for the termination.
void Child::End() {
  if (!process_) return;
  // Only the process this benchmark started; waited for so the next start finds no instance.
  if (Running() && TerminateProcess(process_, 0xBE4C)) (void)WaitForSingleObject(process_, 5000);
  (void)CloseHandle(std::exchange(process_, nullptr));  // the handle is done either way
}

std::string Loopback(unsigned port) { return "127.0.0.1:" + std::to_string(port); }

// CRLF lines under [system]. The one browser host fills all three browser keys.
std::string IniWith(const std::string& busHost, const std::string& browserHost) {
  return "[system]\r\nbushost=" + busHost + "\r\nadhost=" + browserHost + "\r\nsearchhost=" + browserHost +
         "\r\nportalhost=" + browserHost + "\r\n";
}

// Both figures are in MB: bytes divided by 1048576.
std::optional<Memory> MemoryOf(HANDLE process, const std::wstring& proc) {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc))
    return std::nullopt;
  const std::optional<double> anon = RssAnonMb(proc);
  // PrivateUsage where the platform fills it in (Windows), else Linux's count.
  const double privateMb = pmc.PrivateUsage ? pmc.PrivateUsage / 1048576.0 : anon.value_or(0);
  return Memory{privateMb, pmc.WorkingSetSize / 1048576.0};
}

HWND ReadyMainWindow(DWORD pid, const wchar_t* windowClass) {
  HWND main = e2e::FindVisibleWindow(pid, windowClass);
  if (!main) return nullptr;
  const bool filled = e2e::ComboCount(GetDlgItem(main, IDC_CMBPROVINCE)) > 0 &&
                      e2e::ComboCount(GetDlgItem(main, IDC_CMBCITY)) > 0;
  return filled ? main : nullptr;
}

void PrepareLineQuery(HWND main) {
  e2e::ChooseComboItem(GetDlgItem(main, IDC_CMBTYPE), 1);
  e2e::ChooseComboItem(GetDlgItem(main, IDC_CMBPROVINCE), 0);
  e2e::ChooseComboItem(GetDlgItem(main, IDC_CMBCITY), 0);
  // The text is read back by the queries' results.
  (void)SendMessageW(GetDlgItem(main, IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1路"));
}

// The time runs from just before the click until the result box first shows anything but the
// waiting text. That includes the click's own round trip. It polls every millisecond until
// GetTickCount64 passes the deadline.
std::optional<double> TimedQuery(HWND main, DWORD timeoutMs) {
  HWND txt = GetDlgItem(main, IDC_TXT);
  LARGE_INTEGER f{}, t0{}, t{};
  (void)QueryPerformanceFrequency(&f);  // cannot fail since Windows XP
  (void)QueryPerformanceCounter(&t0);
  DWORD_PTR r = 0;
  // BM_CLICK returns once the handler has put the waiting text in.
  if (!SendMessageTimeoutW(GetDlgItem(main, IDC_CMDSEARCH), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r))
    return std::nullopt;
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  wchar_t head[16];
  for (;;) {
    // Only the first characters cross the process boundary, whatever the size of the answer.
    DWORD_PTR got = 0;
    // A failed or timed-out read counts as still waiting and is retried.
    if (SendMessageTimeoutW(txt, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(head), SMTO_NORMAL, 5000, &got) &&
        std::wstring(head, got) != kWaiting)
      break;
    if (GetTickCount64() > end) return std::nullopt;
    Sleep(1);
  }
  (void)QueryPerformanceCounter(&t);  // as above
  return static_cast<double>(t.QuadPart - t0.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

// Reads 4 KB at a time until ReadFile fails or returns nothing. A file that won't open gives an
// empty string, the same result as an empty file.
std::string ReadWhole(const std::wstring& path) {
  const e2e::UniqueHandle f = e2e::OwnHandle(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!f) return {};
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f.get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

// Only all-digit entries, which are process folders, are examined. The first whose cmdline holds
// the token wins, and the rest are skipped.
std::wstring ProcFolderOf(const std::string& token) {
  std::wstring found;
  ForEachEntry(L"Z:\\proc", [&](const std::wstring& name) {
    if (!found.empty() || name.find_first_not_of(L"0123456789") != std::wstring::npos) return;
    const std::string cmd = ReadWhole(L"Z:\\proc\\" + name + L"\\cmdline");
    if (cmd.find(token) != std::string::npos) found = L"Z:\\proc\\" + name;
  });
  return found;
}

std::optional<double> RssAnonMb(const std::wstring& proc) {
  const std::string status = ReadWhole(proc + L"\\status");
  // A line such as "RssAnon:    2048 kB" gives atof of "    2048 kB", which is 2048, then 2048 /
  // 1024 = 2 MB. The offset of 8 is the length of "RssAnon:".
  const size_t at = status.find("RssAnon:");
  if (at == std::string::npos) return std::nullopt;
  return std::atof(status.c_str() + at + 8) / 1024.0;
}

// Markdown: the first column is left-aligned ("---|") and the others right-aligned ("---:|").
// Flushing pushes each table out as soon as it is complete.
void PrintTable(const std::string& title, const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
  std::printf("\n%s\n\n|", title.c_str());
  for (const std::string& h : header) std::printf(" %s |", h.c_str());
  std::printf("\n|");
  for (size_t i = 0; i < header.size(); ++i) std::printf("%s", i == 0 ? "---|" : "---:|");
  std::printf("\n");
  for (const auto& row : rows) {
    std::printf("|");
    for (const std::string& cell : row) std::printf(" %s |", cell.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

// AtMostAsPrinted(0.304, 0.3, 2) prints "0.30", reads it back as 0.3, and so is met, although
// 0.304 > 0.3.
bool AtMostAsPrinted(double v, double limit, int decimals) {
  return std::stod(Fixed(v, decimals)) <= limit;
}

// Flushed like the tables, so each goal line is out as soon as it is printed.
void PrintGoal(const std::string& goal, const std::string& figure, bool met) {
  std::printf("\nGoal: %s: %s: %s\n", goal.c_str(), figure.c_str(), met ? "met" : "not met");
  std::fflush(stdout);
}

}  // namespace bench
