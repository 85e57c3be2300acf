// The reference service's Windows exe from folders whose names the ANSI code page may not hold
// (青禾, a Chinese account's profile): it starts from there, reads its data\, a GTFS folder or an
// OpenStreetMap extract under a Chinese name, writes its log under a Chinese name and answers. Also the start contract the program relies
// on: --ready-event set once it listens, the instance mutex while it runs, a taken port refused.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <list>
#include <optional>
#include <string>

#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/poll.h"
#include "driver/unique_handle.h"
#include "settings/endpoints.h"

namespace {

namespace fs = std::filesystem;

std::string U8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

fs::path ServiceExe() { return fs::path(e2e::DriverFolder()) / L"service" / L"qinghe-service.exe"; }

// Started without a console window of its own, as the program starts it.
e2e::Process Launch(std::wstring cmdLine, bool inheritHandles = false) {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmdLine.data(), nullptr, nullptr, inheritHandles ? TRUE : FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi))
    return {};
  const e2e::UniqueHandle thread(pi.hThread);  // not needed, closed here
  return e2e::Process(e2e::UniqueHandle(pi.hProcess), pi.dwProcessId);
}

// The whole file, read while the service may still be writing it.
std::string ReadShared(const fs::path& file) {
  const e2e::UniqueHandle f = e2e::OwnHandle(CreateFileW(file.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string text;
  if (!f) return text;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(f.get(), buf, sizeof buf, &n, nullptr) && n > 0) text.append(buf, n);
  return text;
}

// The port of the log's "listening on 127.0.0.1:PORT" line once it is complete; 0 when the
// service ended first or the time ran out.
unsigned WaitForListening(const fs::path& log, const e2e::Process& service) {
  const std::string tag = "listening on 127.0.0.1:";
  unsigned port = 0;
  (void)e2e::WaitFor([&] {
    const std::string text = ReadShared(log);
    const size_t at = text.find(tag);
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port = static_cast<unsigned>(std::stoul(text.substr(at + tag.size())));
      return true;
    }
    return !service.Running();
  }, e2e::kStartTimeoutMs);
  return port;
}

// One GET over a plain socket; the whole reply, headers and body, or "" when nothing came.
std::string HttpGet(unsigned port, const std::string& target) {
  const e2e::WinsockScope winsock;
  const e2e::UniqueSocket s{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
  if (!winsock.ok() || !s) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  DWORD timeoutMs = e2e::kQueryTimeoutMs;
  (void)setsockopt(s.get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);  // a hung read fails the test instead
  if (connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return {};
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (send(s.get(), request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) return {};
  std::string reply;
  char buf[8192];
  int n;
  while ((n = recv(s.get(), buf, sizeof buf, 0)) > 0) reply.append(buf, static_cast<size_t>(n));
  return reply;
}

// A GTFS folder of one line, 8路 甲站-乙站-丙站, each way.
void WriteFeed(const fs::path& folder) {
  const std::pair<const wchar_t*, const char*> files[] = {
      {L"stops.txt", "stop_id,stop_name\nA,甲站\nB,乙站\nC,丙站\n"},
      {L"routes.txt", "route_id,route_short_name,route_long_name\nR8,8路,\n"},
      {L"trips.txt", "route_id,trip_id,direction_id\nR8,t1,0\nR8,t2,1\n"},
      {L"stop_times.txt",
       "trip_id,stop_id,stop_sequence,departure_time\n"
       "t1,A,1,06:00:00\nt1,B,2,\nt1,C,3,\nt2,C,1,07:00:00\nt2,B,2,\nt2,A,3,\n"},
  };
  fs::create_directories(folder);
  for (const auto& [name, text] : files) {
    const e2e::UniqueHandle f = e2e::OwnHandle(
        CreateFileW((folder / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ASSERT_TRUE(f && WriteFile(f.get(), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr));
  }
}

class ServiceFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(ServiceExe())) << U8(ServiceExe()) << " is built with the driver";
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            (L"qr-service-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++));
    std::error_code ec;
    fs::remove_all(root_, ec);
    ASSERT_TRUE(fs::create_directories(root_, ec)) << ec.message();
  }
  void TearDown() override {
    for (e2e::Process& p : started_) p.Terminate();
    std::error_code ec;
    fs::remove_all(root_, ec);  // best effort: the temp folder is the prefix's own
  }

  // The exe and data\ copied into `sub` of this test's folder, as a package unpacks them.
  fs::path Install(const fs::path& sub) {
    const fs::path folder = root_ / sub;
    fs::create_directories(folder);
    fs::copy_file(ServiceExe(), folder / L"qinghe-service.exe");
    fs::copy(ServiceExe().parent_path() / L"data", folder / L"data");
    return folder;
  }

  e2e::Process& Start(const fs::path& folder, const std::wstring& args, bool inheritHandles = false) {
    started_.push_back(Launch(L"\"" + (folder / L"qinghe-service.exe").wstring() + L"\" " + args, inheritHandles));
    return started_.back();
  }

  fs::path root_;
  std::list<e2e::Process> started_;  // a list: references to earlier ones stay valid
};

TEST_F(ServiceFolders, StartsLogsAndAnswersFromFoldersOutsideTheCodePage) {
  const std::wstring folders[] = {L"plain", L"青禾", L"Users\\张伟\\AppData\\Local\\Programs\\QingheRide"};
  for (const std::wstring& sub : folders) {
    for (const char* kind : {"data", "gtfs", "osm"}) {
      const bool gtfs = kind == std::string("gtfs"), osm = kind == std::string("osm");
      const fs::path folder = Install(sub);
      SCOPED_TRACE(U8(folder) + " with " + kind);
      const fs::path log = folder / L"服务日志.log";
      const fs::path feed = folder / L"线路数据";
      const fs::path extract = folder / L"地图" / L"摩纳哥.osm.pbf";
      std::wstring args = L"--port 0 --log \"" + log.wstring() + L"\"";
      if (gtfs) {
        WriteFeed(feed);
        args += L" --gtfs \"6=" + feed.wstring() + L"\"";
      }
      if (osm) {
        // libosmium opens by narrow name: under code page 1252 the exe finds the file by its short name.
        fs::create_directories(extract.parent_path());
        fs::copy_file(fs::path(e2e::DriverFolder()) / L"e2e-data" / L"monaco-bus.osm.pbf", extract);
        args += L" --osm \"6=" + extract.wstring() + L"\"";
      }
      e2e::Process& service = Start(folder, args);
      ASSERT_NE(service.pid(), 0u);
      const unsigned port = WaitForListening(log, service);
      ASSERT_NE(port, 0u) << "no listening line; the log:\n" << ReadShared(log);
      const std::string text = ReadShared(log);
      EXPECT_EQ(text.find("data: "), std::string::npos) << text;
      if (gtfs) {
        EXPECT_NE(text.find("from " + U8(feed) + ": 1 lines, 3 stations"), std::string::npos) << text;
      }
      if (osm) {
        EXPECT_NE(text.find("from " + U8(extract) + " in "), std::string::npos) << text;
        EXPECT_NE(text.find(": 5 lines, 10 directions, 38 stations"), std::string::npos) << text;
      }

      const std::string query = gtfs ? "8%E8%B7%AF" : "1%E8%B7%AF";  // 8路, 1路
      const std::string line = gtfs ? "<b>8路</b>（甲站-丙站）"
                               : osm ? "<b>1路</b>（Saint-Charles-Gare - Sainte-Dévote）"
                                     : "<b>1路</b>（老山公交场站-四惠枢纽站）";
      const std::string reply = HttpGet(port, "/search.php?p=1&cid=6&k=pp&enc=utf8&q=" + query);
      EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 200);
      EXPECT_NE(reply.find(line), std::string::npos) << reply.substr(0, 2000);
      EXPECT_EQ(reply.find("数据 &copy; OpenStreetMap 贡献者 (ODbL)") != std::string::npos, osm) << reply.substr(0, 4000);
      // The request's line reaches the log through the writer thread.
      EXPECT_TRUE(e2e::WaitFor([&] { return ReadShared(log).find("GET /search.php") != std::string::npos; },
                               e2e::kUiTimeoutMs))
          << ReadShared(log);
      service.Terminate();
      std::error_code ec;
      fs::remove_all(root_ / fs::path(sub).begin()->wstring(), ec);  // the next round copies afresh
    }
  }
}

TEST_F(ServiceFolders, SetsTheReadyEventAndHoldsTheInstanceMutexWhileItRuns) {
  const fs::path folder = Install(L"青禾");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const e2e::UniqueHandle ready(CreateEventW(&inherit, TRUE, FALSE, nullptr));
  ASSERT_TRUE(ready);
  const fs::path log = folder / L"服务日志.log";
  e2e::Process& service =
      Start(folder,
            L"--port 0 --log \"" + log.wstring() + L"\" --ready-event " +
                std::to_wstring(reinterpret_cast<std::uintptr_t>(ready.get())),
            true);
  ASSERT_NE(service.pid(), 0u);
  // What the program waits on: the event, or the service's end.
  const e2e::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, service.pid()));
  ASSERT_TRUE(process);
  const HANDLE both[] = {ready.get(), process.get()};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, e2e::kStartTimeoutMs), WAIT_OBJECT_0) << ReadShared(log);
  const unsigned port = WaitForListening(log, service);
  ASSERT_NE(port, 0u) << ReadShared(log);
  EXPECT_NE(HttpGet(port, "/?432").find("HTTP/1.1 200"), std::string::npos) << "set once it listens";

  EXPECT_TRUE(e2e::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, qr::kServiceInstanceMutex)))
      << "the installer looks for a running service by this name";
  // Created, not owned: a second copy on another port holds the same one and runs too.
  const fs::path log2 = folder / L"第二个.log";
  e2e::Process& second = Start(folder, L"--port 0 --log \"" + log2.wstring() + L"\"");
  EXPECT_NE(WaitForListening(log2, second), 0u) << ReadShared(log2);
  second.Terminate();
  EXPECT_TRUE(e2e::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, qr::kServiceInstanceMutex)));
  service.Terminate();
  EXPECT_FALSE(e2e::UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, qr::kServiceInstanceMutex)))
      << "gone with the last service";
}

TEST_F(ServiceFolders, ASecondCopyOnTheSamePortSaysSoAndExits1) {
  const fs::path folder = Install(L"青禾");
  const fs::path log = folder / L"服务日志.log";
  e2e::Process& first = Start(folder, L"--port 0 --log \"" + log.wstring() + L"\"");
  const unsigned port = WaitForListening(log, first);
  ASSERT_NE(port, 0u) << ReadShared(log);

  const fs::path log2 = folder / L"第二个.log";
  e2e::Process& second = Start(folder, L"--port " + std::to_wstring(port) + L" --log \"" + log2.wstring() + L"\"");
  EXPECT_EQ(second.WaitExit(e2e::kStartTimeoutMs), std::optional<DWORD>(1)) << ReadShared(log2);
  EXPECT_EQ(ReadShared(log2), "cannot listen on 127.0.0.1:" + std::to_string(port) +
                                  ": the port is in use (is another qinghe-service running?)\n");
  EXPECT_TRUE(first.Running());
  EXPECT_NE(HttpGet(port, "/?432").find("HTTP/1.1 200"), std::string::npos) << "the first copy still answers";
}

}  // namespace
