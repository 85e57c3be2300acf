// The release round trip: silent per-user install, start, one query, exit from the tray menu,
// silent uninstall that keeps config.ini; and the installer and uninstaller over a running copy.
// Runs when the test command hands over the installer (QR_SETUP_EXE); it changes the prefix's user
// folders, so it cleans up after itself.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/instance_mutex.h"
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

// Starts `cmdLine` in `folder` (the driver's own when empty); an empty Process when it cannot.
e2e::Process Launch(std::wstring cmdLine, const fs::path& folder = {}) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmdLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return {};
  const e2e::UniqueHandle thread(pi.hThread);  // not needed, closed here
  return e2e::Process(e2e::UniqueHandle(pi.hProcess), pi.dwProcessId);
}

// Runs `cmdLine` and waits for it to end; its exit code, or -1.
long RunAndWait(std::wstring cmdLine, DWORD timeoutMs) {
  e2e::Process p = Launch(std::move(cmdLine));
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

// The installer handed over by the test command and the per-user places it installs to. Whatever
// a test leaves installed is uninstalled and its folder removed afterwards: the prefix is shared.
class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = Env(L"QR_SETUP_EXE");
    if (!setup_.empty() && setup_[0] == L'/') {  // a host path: Wine shows the host's root as Z:
      for (wchar_t& c : setup_) c = c == L'/' ? L'\\' : c;
      setup_ = L"Z:" + setup_;
    }
    if (setup_.empty()) GTEST_SKIP() << "QR_SETUP_EXE not given (scripts/test.sh builds and passes the installer)";
    ASSERT_NE(e2e::ServicePort(), 0u);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void TearDown() override {
    if (setup_.empty()) return;
    // Its answer does not matter: the folder goes below, the uninstaller is for the registry and the link.
    if (fs::exists(uninstaller_)) (void)RunUninstallerInPlace();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  long RunSilentSetup() const { return RunAndWait(L"\"" + setup_ + L"\" /S", 60000); }
  // Run in place (_?=) rather than from the temporary copy it makes of itself, so that its exit code
  // is the uninstall's own.
  long RunUninstallerInPlace() const {
    return RunAndWait(L"\"" + uninstaller_.wstring() + L"\" /S _?=" + dir_.wstring(), 60000);
  }

  // Starts the installed exe as its shortcut does and waits for its main window.
  e2e::Process StartInstalled(HWND* main) const {
    e2e::Process app = Launch(L"\"" + exe_.wstring() + L"\"", dir_);
    *main = nullptr;
    (void)e2e::WaitFor([&] { return (*main = e2e::FindVisibleWindow(app.pid(), QR_MAIN_CLASS)) != nullptr; },
                       e2e::kStartTimeoutMs);  // *main tells
    return app;
  }

  // What a started program that never showed its main window was doing instead.
  static std::string StartFailure(const e2e::Process& app) {
    const std::optional<DWORD> code = app.WaitExit(0);
    return "no main window within " + std::to_string(e2e::kStartTimeoutMs) + " ms; the program " +
           (code ? "ended with exit code " + std::to_string(*code) : "runs, its windows: " + e2e::DescribeWindowsOf(app.pid()));
  }

  // 退出程序 from the tray menu, confirmed, as the installer's message asks of the user.
  static ::testing::AssertionResult ExitThroughTray(HWND main, const e2e::Process& app) {
    if (!e2e::PickTrayCommand(main, app.pid(), 4) || !e2e::AnswerConfirmation(app.pid(), IDOK) ||
        !app.WaitExit(10000).has_value())
      return ::testing::AssertionFailure() << "the program did not exit from its tray menu\n" << e2e::TakeInputTrail();
    return ::testing::AssertionSuccess();
  }

  std::wstring setup_;
  const fs::path dir_ = KnownFolder(CSIDL_LOCAL_APPDATA) / L"Programs" / L"QingheRide";
  const fs::path exe_ = dir_ / L"QingheRide.exe";
  const fs::path uninstaller_ = dir_ / L"Uninstall.exe";
  const fs::path service_ = dir_ / L"qinghe-service.exe";
  const fs::path serviceLink_ = KnownFolder(CSIDL_PROGRAMS) / L"青禾乘车宝" / L"青禾公交查询服务.lnk";
  const fs::path link_ = KnownFolder(CSIDL_PROGRAMS) / L"青禾乘车宝" / L"青禾乘车宝.lnk";
};

TEST_F(Installer, SilentInstallRunQueryExitUninstallKeepsSettings) {
  ASSERT_EQ(RunSilentSetup(), 0);
  ASSERT_TRUE(fs::exists(exe_));
  EXPECT_EQ(MachineOfFile(exe_), OwnMachine()) << "the installer picks the exe of the machine's architecture";
  EXPECT_TRUE(fs::exists(uninstaller_));
  EXPECT_TRUE(fs::exists(link_)) << e2e::ToAnsi(link_.wstring());
  // The bus-route service comes along, of the same architecture, with its sample cities.
  ASSERT_TRUE(fs::exists(service_));
  EXPECT_EQ(MachineOfFile(service_), OwnMachine());
  EXPECT_TRUE(fs::exists(dir_ / L"data" / L"beijing.txt"));
  EXPECT_TRUE(fs::exists(serviceLink_)) << e2e::ToAnsi(serviceLink_.wstring());

  {  // The installed folder is the user's own: config.ini beside the exe is writable.
    std::ofstream ini(dir_ / L"config.ini", std::ios::binary);
    ini << e2e::IniWithHosts(e2e::ServicePort(), {"type=1", "start=1"});
    ASSERT_TRUE(ini.good());
  }

  HWND main = nullptr;
  e2e::Process app = StartInstalled(&main);
  ASSERT_NE(main, nullptr) << StartFailure(app);

  // One line query from the restored settings: 公交线路查询, line "1" (the service finds 1路), 直辖市/北京.
  HWND txt = GetDlgItem(main, IDC_TXT);
  const wchar_t kSentinel[] = L"(before the query)";
  (void)SendMessageW(txt, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kSentinel));  // read back below
  ASSERT_TRUE(e2e::BringToFront(main));
  e2e::TypeInto(GetDlgItem(main, IDC_TXTSTART), L"1");  // as a user would: into the box, Enter
  e2e::PressKey(VK_RETURN);
  std::wstring answer;
  EXPECT_TRUE(e2e::WaitFor([&] {
    answer = e2e::TextOf(txt);
    return answer.find(L"→") != std::wstring::npos;
  }, e2e::kQueryTimeoutMs)) << "result box: " << e2e::ToAnsi(answer) << " (start box: "
                            << e2e::ToAnsi(e2e::TextOf(GetDlgItem(main, IDC_TXTSTART))) << ")";

  ASSERT_TRUE(ExitThroughTray(main, app));

  // The uninstaller runs from a temporary copy: wait for the files to go, not for the process.
  // It deletes them one by one, so each is waited for, not only the first few.
  ASSERT_EQ(RunAndWait(L"\"" + uninstaller_.wstring() + L"\" /S", 60000), 0);
  const fs::path removed[] = {exe_, uninstaller_, link_, service_, dir_ / L"data", serviceLink_};
  auto gone = [](const fs::path& p) { return !fs::exists(p); };
  // What is left is named below.
  (void)e2e::WaitFor([&] { return std::all_of(std::begin(removed), std::end(removed), gone); }, 30000);
  for (const fs::path& p : removed) EXPECT_FALSE(fs::exists(p)) << e2e::ToAnsi(p.wstring()) << " is left after uninstalling";
  EXPECT_TRUE(fs::exists(dir_ / L"config.ini")) << "settings are kept unless asked for";
}

// What a test leaves running while the installer works: the program (from its shortcut), the
// bus-route service (from its own shortcut, as a user starts it), or both.
enum class Running { Program, Service, Both };

std::string NameOf(const ::testing::TestParamInfo<Running>& info) {
  switch (info.param) {
    case Running::Program: return "Program";
    case Running::Service: return "Service";
    case Running::Both: return "Both";
  }
  return "?";
}

class InstallerOverRunning : public Installer, public ::testing::WithParamInterface<Running> {};

// A silent upgrade or uninstall over a running program or service refuses with exit code 2 and
// touches nothing (each holds its exe open; the program saves the settings itself when it exits);
// once they are stopped the same runs go through.
TEST_P(InstallerOverRunning, SilentUpgradeAndUninstallRefuseUntilStopped) {
  ASSERT_EQ(RunSilentSetup(), 0);
  // The installer gives the exes their build time: an old time set here shows whether they were rewritten.
  for (const fs::path& exe : {exe_, service_}) fs::last_write_time(exe, fs::last_write_time(exe) - std::chrono::hours(24 * 365));
  const fs::file_time_type marked = fs::last_write_time(exe_), serviceMarked = fs::last_write_time(service_);
  const bool program = GetParam() != Running::Service, service = GetParam() != Running::Program;

  HWND main = nullptr;
  e2e::Process app;
  if (program) {
    app = StartInstalled(&main);
    ASSERT_NE(main, nullptr) << StartFailure(app);
  }
  e2e::Process byHand;
  if (service) {
    // Its own port, so that nothing here depends on the default one being free.
    byHand = Launch(L"\"" + service_.wstring() + L"\" --port 0", dir_);
    ASSERT_TRUE(e2e::WaitFor([] { return e2e::InstanceObjectExists(e2e::kServiceMutex); }, e2e::kStartTimeoutMs))
        << "the service shows no instance object";
  }

  EXPECT_EQ(RunSilentSetup(), 2);
  EXPECT_TRUE(fs::last_write_time(exe_) == marked) << "the upgrade rewrote the program's exe";
  EXPECT_TRUE(fs::last_write_time(service_) == serviceMarked) << "the upgrade rewrote the service's exe";
  EXPECT_EQ(RunUninstallerInPlace(), 2);
  for (const fs::path& p : {exe_, service_, uninstaller_, dir_ / L"data" / L"beijing.txt", link_, serviceLink_})
    EXPECT_TRUE(fs::exists(p)) << e2e::ToAnsi(p.wstring()) << " removed by a refused uninstall";
  EXPECT_TRUE(fs::last_write_time(exe_) == marked && fs::last_write_time(service_) == serviceMarked);
  if (program) {
    EXPECT_TRUE(app.Running()) << "the installer must leave the program to the user";
  }
  if (service) {
    EXPECT_TRUE(byHand.Running()) << "the installer must leave the service to the user";
  }

  if (program) {
    ASSERT_TRUE(ExitThroughTray(main, app));
  }
  if (service) byHand.Terminate();  // as the user closes its window
  EXPECT_EQ(RunSilentSetup(), 0);
  EXPECT_FALSE(fs::last_write_time(exe_) == marked) << "the upgrade after the stop did not write the program";
  EXPECT_FALSE(fs::last_write_time(service_) == serviceMarked) << "the upgrade after the stop did not write the service";
  EXPECT_EQ(RunUninstallerInPlace(), 0);
  EXPECT_FALSE(fs::exists(exe_));
  EXPECT_FALSE(fs::exists(service_));
}

INSTANTIATE_TEST_SUITE_P(Installer, InstallerOverRunning,
                         ::testing::Values(Running::Program, Running::Service, Running::Both), NameOf);

// A copy started elevated makes the single-instance mutex with a security descriptor this user is
// not let into: the installer cannot open it, and that refusal must count as running too.
TEST_F(Installer, SilentInstallRefusesWhileAnUnopenableInstanceMutexExists) {
  const e2e::UniqueHandle held = e2e::HoldUnopenableInstanceMutex();
  ASSERT_TRUE(held);
  {  // as the installer asks: refused, not absent
    const HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, e2e::kInstanceMutex);
    const DWORD error = GetLastError();
    const e2e::UniqueHandle opened(h);
    ASSERT_FALSE(opened);
    ASSERT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }

  EXPECT_EQ(RunSilentSetup(), 2);
  EXPECT_FALSE(fs::exists(exe_)) << "installed while the program ran elevated";
}

// The message box of a running program of `pid` (a dialog whose text names the tray command), or nullptr.
HWND RunningMessageOf(DWORD pid) {
  for (HWND h : e2e::TopWindowsOf(pid, L"#32770")) {
    if (IsWindowVisible(h) && e2e::TextOf(GetDlgItem(h, 0xFFFF)).find(L"“退出程序”") != std::wstring::npos) return h;
  }
  return nullptr;
}

// Interactive: the message says to exit from the tray menu; 重试 while the program still runs asks
// again, 重试 after it has exited goes on to the wizard's first page.
TEST_F(Installer, InteractiveUpgradeAsksToExitFromTheTrayAndRetries) {
  ASSERT_EQ(RunSilentSetup(), 0);
  HWND main = nullptr;
  e2e::Process app = StartInstalled(&main);
  ASSERT_NE(main, nullptr) << StartFailure(app);

  e2e::Process setup = Launch(L"\"" + setup_ + L"\"");
  HWND box = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return (box = RunningMessageOf(setup.pid())) != nullptr; }, e2e::kStartTimeoutMs));
  EXPECT_NE(e2e::TextOf(GetDlgItem(box, 0xFFFF)).find(L"重试"), std::wstring::npos);
  ASSERT_NE(GetDlgItem(box, IDRETRY), nullptr);
  ASSERT_NE(GetDlgItem(box, IDCANCEL), nullptr);

  (void)SendMessageW(GetDlgItem(box, IDRETRY), BM_CLICK, 0, 0);  // the box going and coming back tells
  ASSERT_TRUE(e2e::WaitFor([&] { return !IsWindow(box); }, e2e::kUiTimeoutMs));
  ASSERT_TRUE(e2e::WaitFor([&] { return (box = RunningMessageOf(setup.pid())) != nullptr; }, e2e::kUiTimeoutMs))
      << "重试 while the program runs asks again";

  ASSERT_TRUE(ExitThroughTray(main, app));
  (void)SendMessageW(GetDlgItem(box, IDRETRY), BM_CLICK, 0, 0);  // the wizard appearing tells
  // The wizard is a dialog of its own with 下一步 (IDOK) and 取消 (IDCANCEL).
  HWND wizard = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] {
    for (HWND h : e2e::TopWindowsOf(setup.pid(), L"#32770"))
      if (IsWindowVisible(h) && IsWindowVisible(GetDlgItem(h, IDOK))) wizard = h;
    return wizard != nullptr;
  }, e2e::kUiTimeoutMs)) << "重试 after the exit goes on to the wizard";
  EXPECT_EQ(RunningMessageOf(setup.pid()), nullptr);
  (void)SendMessageW(GetDlgItem(wizard, IDCANCEL), BM_CLICK, 0, 0);  // its exit below tells
  EXPECT_TRUE(setup.WaitExit(e2e::kUiTimeoutMs).has_value());
}

// Processes of this session whose exe has `name`.
int CountProcesses(const wchar_t* name) {
  const e2e::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  int n = 0;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    n += lstrcmpiW(entry.szExeFile, name) == 0;
  return n;
}

// Ends every process of `name` (a test's leftover: the prefix is shared by the tests after it).
void EndProcesses(const wchar_t* name) {
  const e2e::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot || snapshot.get() == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (lstrcmpiW(entry.szExeFile, name) != 0) continue;
    const e2e::UniqueHandle p(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID));
    if (p && TerminateProcess(p.get(), 0xE2E)) (void)WaitForSingleObject(p.get(), 5000);
  }
}

// True when something answers HTTP on the service's default port.
bool DefaultPortAnswers() {
  const HINTERNET session = WinHttpOpen(L"e2e", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  if (!session) return false;
  (void)WinHttpSetTimeouts(session, 2000, 2000, 2000, 2000);
  bool answered = false;
  if (const HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", 18432, 0)) {
    if (const HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/", nullptr, nullptr, nullptr, 0)) {
      answered = WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr);
      (void)WinHttpCloseHandle(request);
    }
    (void)WinHttpCloseHandle(connection);
  }
  (void)WinHttpCloseHandle(session);
  return answered;
}

// A Chinese user's first run: the installer into a profile folder with a Chinese account name,
// the program started, 查询 pressed: the answer comes from the service beside the program, which
// nobody started; the program's exit ends it again.
class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_ = Env(L"QR_SETUP_EXE");
    if (!setup_.empty() && setup_[0] == L'/') {
      for (wchar_t& c : setup_) c = c == L'/' ? L'\\' : c;
      setup_ = L"Z:" + setup_;
    }
    if (setup_.empty()) GTEST_SKIP() << "QR_SETUP_EXE not given (scripts/test.sh builds and passes the installer)";
    ASSERT_FALSE(DefaultPortAnswers()) << "something already answers on 127.0.0.1:18432; the first run cannot be shown";
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void TearDown() override {
    if (setup_.empty()) return;
    EndProcesses(L"QingheRide.exe");
    EndProcesses(L"qinghe-service.exe");
    if (fs::exists(dir_ / L"Uninstall.exe"))
      (void)RunAndWait(L"\"" + (dir_ / L"Uninstall.exe").wstring() + L"\" /S _?=" + dir_.wstring(), 60000);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  std::wstring setup_;
  const fs::path root_ = KnownFolder(CSIDL_PROFILE).parent_path() / L"张伟";
  const fs::path dir_ = root_ / L"AppData" / L"Local" / L"Programs" / L"QingheRide";
};

TEST_F(FirstRun, InstallQueryAnswersFromTheBundledServiceAndExitEndsIt) {
  // /D= comes last and unquoted, as NSIS wants it.
  ASSERT_EQ(RunAndWait(L"\"" + setup_ + L"\" /S /D=" + dir_.wstring(), 60000), 0);
  ASSERT_TRUE(fs::exists(dir_ / L"QingheRide.exe"));
  EXPECT_TRUE(fs::exists(dir_ / L"使用说明.txt"));
  {  // The user's last choices (公交线路查询, line 1); no host: the defaults, as after installing.
    std::ofstream ini(dir_ / L"config.ini", std::ios::binary);
    ini << e2e::IniBytes({"type=1", "start=1"});
    ASSERT_TRUE(ini.good());
  }
  ASSERT_EQ(CountProcesses(L"qinghe-service.exe"), 0) << "a service runs before the program";

  e2e::Process app = Launch(L"\"" + (dir_ / L"QingheRide.exe").wstring() + L"\"", dir_);
  HWND main = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return (main = e2e::FindVisibleWindow(app.pid(), QR_MAIN_CLASS)) != nullptr; },
                           e2e::kStartTimeoutMs));
  EXPECT_EQ(CountProcesses(L"qinghe-service.exe"), 0) << "the service starts at the first query, not with the program";

  HWND txt = GetDlgItem(main, IDC_TXT);
  const wchar_t kSentinel[] = L"(before the query)";
  (void)SendMessageW(txt, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kSentinel));
  ASSERT_TRUE(e2e::BringToFront(main));
  e2e::TypeInto(GetDlgItem(main, IDC_TXTSTART), L"1");
  e2e::PressKey(VK_RETURN);
  std::wstring answer;
  // A service's start and its sample data's load come before the answer.
  EXPECT_TRUE(e2e::WaitFor([&] {
    answer = e2e::TextOf(txt);
    return answer.find(L"→") != std::wstring::npos;
  }, 4 * e2e::kQueryTimeoutMs)) << "result box: " << e2e::ToAnsi(answer);
  EXPECT_EQ(CountProcesses(L"qinghe-service.exe"), 1);
  EXPECT_TRUE(fs::exists(dir_ / L"qinghe-service.log")) << "the log lies beside config.ini";

  ASSERT_TRUE(e2e::PickTrayCommand(main, app.pid(), 4) && e2e::AnswerConfirmation(app.pid(), IDOK) &&
              app.WaitExit(10000).has_value())
      << e2e::TakeInputTrail();
  EXPECT_TRUE(e2e::WaitFor([] { return CountProcesses(L"qinghe-service.exe") == 0; }, 10000))
      << "the service the program started outlived it";
}

// A feed named in [feeds] that does not load: the result box says that the service could not
// start, with its reason and where its log is, instead of the no-answer text.
TEST_F(FirstRun, RefusedFeedIsExplainedInTheResultBox) {
  ASSERT_EQ(RunAndWait(L"\"" + setup_ + L"\" /S /D=" + dir_.wstring(), 60000), 0);
  {
    std::ofstream ini(dir_ / L"config.ini", std::ios::binary);
    ini << e2e::IniBytes({"type=1", "start=1"}) << "[feeds]\r\n6=C:\\nowhere\\city-gtfs.zip\r\n";
    ASSERT_TRUE(ini.good());
  }
  e2e::Process app = Launch(L"\"" + (dir_ / L"QingheRide.exe").wstring() + L"\"", dir_);
  HWND main = nullptr;
  ASSERT_TRUE(e2e::WaitFor([&] { return (main = e2e::FindVisibleWindow(app.pid(), QR_MAIN_CLASS)) != nullptr; },
                           e2e::kStartTimeoutMs));
  HWND txt = GetDlgItem(main, IDC_TXT);
  ASSERT_TRUE(e2e::BringToFront(main));
  e2e::TypeInto(GetDlgItem(main, IDC_TXTSTART), L"1");
  e2e::PressKey(VK_RETURN);
  std::wstring text;
  EXPECT_TRUE(e2e::WaitFor([&] {
    text = e2e::TextOf(txt);
    return text.find(L"qinghe-service.log") != std::wstring::npos;
  }, 4 * e2e::kQueryTimeoutMs)) << "result box: " << e2e::ToAnsi(text);
  EXPECT_NE(text.find(L"没能启动"), std::wstring::npos) << e2e::ToAnsi(text);
  EXPECT_NE(text.find(L"city-gtfs.zip"), std::wstring::npos) << "the service's reason names the file: " << e2e::ToAnsi(text);
  EXPECT_EQ(CountProcesses(L"qinghe-service.exe"), 0);
}

}  // namespace
