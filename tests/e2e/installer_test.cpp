// The release round trip: silent per-user install, start, one query, exit from the tray menu,
// silent uninstall that keeps config.ini. Runs when the test command hands over the installer
// (QR_SETUP_EXE); it changes the prefix's user folders, so it cleans up after itself.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/poll.h"
#include "driver/tray_driver.h"
#include "driver/windows_of.h"

namespace {

namespace fs = std::filesystem;

std::wstring Env(const wchar_t* name) {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableW(name, buf, static_cast<DWORD>(std::size(buf)));
  return (n > 0 && n < std::size(buf)) ? std::wstring(buf, n) : std::wstring();
}

fs::path KnownFolder(int csidl) {
  wchar_t buf[MAX_PATH];
  return SUCCEEDED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, buf)) ? fs::path(buf) : fs::path();
}

// Runs `cmdLine` and waits for it to end; its exit code, or -1.
long RunAndWait(std::wstring cmdLine, DWORD timeoutMs) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return -1;
  e2e::Process p(e2e::UniqueHandle(pi.hProcess), pi.dwProcessId);
  CloseHandle(pi.hThread);
  std::optional<DWORD> code = p.WaitExit(timeoutMs);
  if (!code) p.Terminate();
  return code ? static_cast<long>(*code) : -1;
}

// The machine type in an exe's PE header, or 0 when the file is not one.
WORD MachineOfFile(const fs::path& exe) {
  std::ifstream f(exe, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  if (!f.read(reinterpret_cast<char*>(&dos), sizeof dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  if (!f.seekg(dos.e_lfanew) || !f.read(reinterpret_cast<char*>(&signature), sizeof signature) ||
      signature != IMAGE_NT_SIGNATURE || !f.read(reinterpret_cast<char*>(&header), sizeof header))
    return 0;
  return header.Machine;
}

// The driver is built for the rig's architecture, so the exe installed here must match it.
WORD OwnMachine() {
  const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew)->FileHeader.Machine;
}

TEST(Installer, SilentInstallRunQueryExitUninstallKeepsSettings) {
  std::wstring setup = Env(L"QR_SETUP_EXE");
  if (!setup.empty() && setup[0] == L'/') {  // a host path: Wine shows the host's root as Z:
    for (wchar_t& c : setup) c = c == L'/' ? L'\\' : c;
    setup = L"Z:" + setup;
  }
  if (setup.empty()) GTEST_SKIP() << "QR_SETUP_EXE not given (scripts/test.sh builds and passes the installer)";
  ASSERT_NE(e2e::ServicePort(), 0u);

  const fs::path dir = KnownFolder(CSIDL_LOCAL_APPDATA) / L"Programs" / L"QingheRide";
  const fs::path exe = dir / L"QingheRide.exe";
  const fs::path link = KnownFolder(CSIDL_PROGRAMS) / L"青禾乘车宝" / L"青禾乘车宝.lnk";
  std::error_code ec;
  fs::remove_all(dir, ec);

  ASSERT_EQ(RunAndWait(L"\"" + setup + L"\" /S", 60000), 0);
  ASSERT_TRUE(fs::exists(exe));
  EXPECT_EQ(MachineOfFile(exe), OwnMachine()) << "the installer picks the exe of the machine's architecture";
  EXPECT_TRUE(fs::exists(dir / L"Uninstall.exe"));
  EXPECT_TRUE(fs::exists(link)) << link;

  {  // The installed folder is the user's own: config.ini beside the exe is writable.
    std::ofstream ini(dir / L"config.ini", std::ios::binary);
    ini << e2e::IniWithHosts(e2e::ServicePort(), {"type=1", "start=1"});
    ASSERT_TRUE(ini.good());
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = L"\"" + exe.wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi));
  CloseHandle(pi.hThread);
  e2e::Process app(e2e::UniqueHandle(pi.hProcess), pi.dwProcessId);
  HWND main = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return (main = e2e::FindVisibleWindow(app.pid(), QR_MAIN_CLASS)) != nullptr; },
                           e2e::kStartTimeoutMs));

  // One line query from the restored settings: 公交线路查询, line "1" (the service finds 1路), 直辖市/北京.
  HWND txt = GetDlgItem(main, IDC_TXT);
  const wchar_t kSentinel[] = L"(before the query)";
  (void)SendMessageW(txt, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kSentinel));  // read back below
  ASSERT_TRUE(e2e::BringToFront(main));
  e2e::TypeInto(GetDlgItem(main, IDC_TXTSTART), L"1");  // as a user would: into the box, Enter
  e2e::PressKey(VK_RETURN);
  // A user whose key went astray presses 查询 (a fresh window under Wine sometimes drops the first input).
  if (!e2e::WaitFor([&] { return e2e::TextOf(txt) != kSentinel; }, 2000))
    e2e::ClickCentre(GetDlgItem(main, IDC_CMDSEARCH));
  std::wstring answer;
  EXPECT_TRUE(e2e::WaitFor([&] {
    answer = e2e::TextOf(txt);
    return answer.find(L"→") != std::wstring::npos;
  }, e2e::kQueryTimeoutMs)) << "result box: " << e2e::ToAnsi(answer) << " (start box: "
                            << e2e::ToAnsi(e2e::TextOf(GetDlgItem(main, IDC_TXTSTART))) << ")";

  ASSERT_TRUE(e2e::PickTrayCommand(main, app.pid(), 4));
  ASSERT_TRUE(e2e::AnswerConfirmation(app.pid(), IDOK));
  ASSERT_TRUE(app.WaitExit(10000).has_value());

  // The uninstaller runs from a temporary copy: wait for the files to go, not for the process.
  const fs::path uninstaller = dir / L"Uninstall.exe";
  ASSERT_EQ(RunAndWait(L"\"" + uninstaller.wstring() + L"\" /S", 60000), 0);
  EXPECT_TRUE(e2e::WaitFor([&] { return !fs::exists(exe) && !fs::exists(uninstaller) && !fs::exists(link); }, 30000));
  EXPECT_TRUE(fs::exists(dir / L"config.ini")) << "settings are kept unless asked for";

  fs::remove_all(dir, ec);
}

}  // namespace
