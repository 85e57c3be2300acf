#include "app_under_test.h"

#include <tlhelp32.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

#include "environment.h"
#include <gtest/gtest.h>

#include "poll.h"
#include "windows_of.h"
#include "../../../win/control_ids.h"

namespace e2e {
namespace {

std::wstring NewScratchFolder() {
  static std::atomic<int> counter{0};
  std::wstring base = DriverFolder() + L"\\e2e-scratch";
  // An existing folder is fine; a missing one is made now.
  (void)CreateDirectoryW(base.c_str(), nullptr);
  for (;;) {
    std::wstring f = base + L"\\run" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
    if (CreateDirectoryW(f.c_str(), nullptr)) return f;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
}

void RemoveFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = fd.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = folder + L"\\" + name;
      // Scratch files of a test: a read-only mark must not keep them.
      (void)SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path);
      } else {
        (void)DeleteFileW(path.c_str());  // best effort: a leftover only costs disk space
      }
    } while (FindNextFileW(find, &fd));
    (void)FindClose(find);  // the search handle is done either way
  }
  (void)RemoveDirectoryW(folder.c_str());  // best effort, as above
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  const UniqueHandle f = OwnHandle(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return false;
  DWORD written = 0;
  return WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

// Processes of the program still running (any copy): a new one would be refused as a second instance.
int RunningCopies() {
  const UniqueHandle snap = OwnHandle(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snap) return 0;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  int n = 0;
  for (BOOL more = Process32FirstW(snap.get(), &e); more; more = Process32NextW(snap.get(), &e)) {
    n += lstrcmpiW(e.szExeFile, L"QingheRide.exe") == 0;
  }
  return n;
}

}  // namespace

std::string IniBytes(const std::vector<std::string>& lines) {
  std::string out = "[system]\r\n";
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

std::string IniWithHosts(unsigned port, const std::vector<std::string>& lines) {
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> all = {"bushost=" + host, "adhost=" + host, "searchhost=" + host, "portalhost=" + host};
  all.insert(all.end(), lines.begin(), lines.end());
  return IniBytes(all);
}

Process::~Process() { Terminate(); }

bool Process::Running() const { return handle_ && WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Process::WaitExit(DWORD timeoutMs) const {
  if (!handle_ || WaitForSingleObject(handle_.get(), timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_.get(), &code)) return std::nullopt;
  return code;
}

void Process::Terminate() {
  if (!Running()) return;
  // Only the process this driver started; its exit code tells the log it was ended by the test.
  if (TerminateProcess(handle_.get(), 0xE2E)) (void)WaitForSingleObject(handle_.get(), 5000);
}

AppUnderTest::AppUnderTest(std::optional<std::string> configIni, const std::wstring& subfolder) {
  auto failed = [&](const char* step) {
    const DWORD error = GetLastError();  // before anything below can allocate
    notReady_ = std::string(step) + ", error " + std::to_string(error);
  };
  root_ = folder_ = NewScratchFolder();
  if (folder_.empty()) {
    failed("no scratch folder");
    return;
  }
  if (!subfolder.empty()) {
    folder_ += L"\\" + subfolder;
    if (!CreateDirectoryW(folder_.c_str(), nullptr)) {
      failed("no subfolder");
      return;
    }
  }
  if (!CopyFileW(ProgramUnderTest().c_str(), (folder_ + L"\\QingheRide.exe").c_str(), FALSE)) {
    failed("exe not copied");
    return;
  }
  if (configIni && !WriteBytes(IniPath(), *configIni)) {
    failed("config.ini not written");
    return;
  }
  ready_ = true;
}

AppUnderTest::~AppUnderTest() {
  process_.Terminate();
  if (!root_.empty()) RemoveFolder(root_);
}

std::optional<std::string> AppUnderTest::ReadIni() const {
  std::ifstream in(IniPath().c_str(), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<Process> AppUnderTest::StartProcess() const {
  if (!ready_) return std::nullopt;
  std::wstring exe = folder_ + L"\\QingheRide.exe";
  std::wstring cmd = L"\"" + exe + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &si, &pi)) {
    return std::nullopt;
  }
  UniqueHandle thread(pi.hThread);
  return Process(UniqueHandle(pi.hProcess), pi.dwProcessId);
}

HWND AppUnderTest::Start() {
  // A copy left by an earlier test ends first (its test ends it); this one must not be refused.
  if (!WaitFor([] { return RunningCopies() == 0; }, 5000)) {
    ADD_FAILURE() << "another QingheRide.exe is still running: this start would be refused";
  }
  std::optional<Process> p = StartProcess();
  if (!p) {
    const DWORD error = GetLastError();  // the failure's message allocates before its text is read
    // Said apart, so that a start that fails now and then tells which step failed.
    ADD_FAILURE() << (ready_ ? "CreateProcess failed, error " + std::to_string(error)
                             : "the scratch copy of the program could not be made: " + notReady_);
    return nullptr;
  }
  process_ = std::move(*p);
  (void)WaitFor([&] { return (main_ = FindVisibleWindow(process_.pid(), QR_MAIN_CLASS)) != nullptr || !process_.Running(); },
                kStartTimeoutMs);
  if (!main_ && FindDialog(process_.pid(), L"提示")) ADD_FAILURE() << "the start was refused as a second instance";
  if (!main_ && !process_.Running()) {
    const std::optional<DWORD> code = process_.WaitExit(0);
    ADD_FAILURE() << "the program ended before its window showed, exit code 0x" << std::hex << (code ? *code : 0);
  }
  return main_;
}

}  // namespace e2e
