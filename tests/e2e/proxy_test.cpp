// The user's proxy: a loopback proxy set in the Internet Settings of the prefix receives the query.
// The way Windows 7 takes (the program reads the user's settings itself) is the one Wine can show:
// Wine's per-program version setting makes the program see Windows 7. From 8.1 on the session's
// automatic proxy reads the same settings, which Wine's WinHTTP does not do.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../../win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/loopback_faults.h"
#include "driver/poll.h"
#include "driver/unique_handle.h"
#include "driver/windows_of.h"

namespace {

using UniqueKey = qr::UniqueAny<HKEY, RegCloseKey>;

// One registry value of the current user set for a test and put back (or removed) after it.
class ScopedValue {
 public:
  ScopedValue(const std::wstring& key, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
      : key_(key), name_(name) {
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        &created, nullptr) != ERROR_SUCCESS)
      return;
    const UniqueKey k(created);
    DWORD size = 0;
    if (RegQueryValueExW(k.get(), name, nullptr, &oldType_, nullptr, &size) == ERROR_SUCCESS) {
      old_.resize(size);
      had_ = RegQueryValueExW(k.get(), name, nullptr, &oldType_, old_.data(), &size) == ERROR_SUCCESS;
    }
    ok_ = RegSetValueExW(k.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
  }
  ~ScopedValue() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
    const UniqueKey k(opened);
    // The prefix is the tests' own: a value that cannot be put back only affects later tests' proxy.
    if (had_) (void)RegSetValueExW(k.get(), name_, 0, oldType_, old_.data(), static_cast<DWORD>(old_.size()));
    else (void)RegDeleteValueW(k.get(), name_);
  }
  bool ok() const { return ok_; }

 private:
  std::wstring key_;
  const wchar_t* name_;
  bool ok_ = false, had_ = false;
  DWORD oldType_ = 0;
  std::vector<BYTE> old_;
};

std::vector<BYTE> Text(const std::wstring& s) {
  const BYTE* p = reinterpret_cast<const BYTE*>(s.c_str());
  return std::vector<BYTE>(p, p + (s.size() + 1) * sizeof(wchar_t));
}

std::vector<BYTE> Dword(DWORD v) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&v);
  return std::vector<BYTE>(p, p + sizeof v);
}

// Internet Explorer's DefaultConnectionSettings: a header (version 0x46, a counter, the flags) and
// three counted ANSI strings: the proxy, its exceptions, the script address.
std::vector<BYTE> ConnectionSettings(DWORD flags, const std::string& proxy, const std::string& bypass) {
  std::vector<BYTE> out;
  auto put = [&](DWORD v) {
    const std::vector<BYTE> d = Dword(v);
    out.insert(out.end(), d.begin(), d.end());
  };
  auto text = [&](const std::string& s) {
    put(static_cast<DWORD>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  };
  put(0x46);
  put(1);
  put(flags);
  text(proxy);
  text(bypass);
  text("");
  out.resize(out.size() + 32, 0);  // the fields that follow, unused here
  return out;
}

TEST(Proxy, TheUsersProxyReceivesTheQuery) {
  const unsigned service = e2e::ServicePort();
  ASSERT_NE(service, 0u) << "QR_SERVICE_PORT not set";
  e2e::FaultServer proxy;
  ASSERT_TRUE(proxy.ok());
  std::mutex mutex;
  std::vector<std::string> targets;
  proxy.Answer([&](e2e::FaultConnection& c) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      targets.push_back(c.target());
    }
    (void)c.Send(e2e::HttpResponse(200, "text/html; charset=gb2312",
                                   e2e::MarkedGbkPage(L"经代理-1路", "gb2312")));  // checked in the box
  });

  constexpr DWORD kProxyTypeDirect = 1, kProxyTypeProxy = 2;
  const std::wstring settings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  ScopedValue version(L"Software\\Wine\\AppDefaults\\QingheRide.exe", L"Version", REG_SZ, Text(L"win7"));
  ScopedValue enable(settings, L"ProxyEnable", REG_DWORD, Dword(1));
  ScopedValue server(settings, L"ProxyServer", REG_SZ, Text(L"127.0.0.1:" + std::to_wstring(proxy.port())));
  ScopedValue connection(settings + L"\\Connections", L"DefaultConnectionSettings", REG_BINARY,
                         ConnectionSettings(kProxyTypeDirect | kProxyTypeProxy, proxy.host(), ""));
  ASSERT_TRUE(version.ok() && enable.ok() && server.ok() && connection.ok());

  e2e::AppUnderTest app(e2e::IniWithHosts(service));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);
  e2e::ChooseComboItem(app.Control(IDC_CMBTYPE), 1);
  e2e::ChooseComboItem(app.Control(IDC_CMBPROVINCE), 0);
  e2e::ChooseComboItem(app.Control(IDC_CMBCITY), 0);
  (void)SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1路"));
  DWORD_PTR r = 0;
  ASSERT_TRUE(SendMessageTimeoutW(app.Control(IDC_CMDSEARCH), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r));
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::TextOf(app.Control(IDC_TXT)) == L"经代理→1路"; }, e2e::kQueryTimeoutMs))
      << "result box: " << e2e::ToAnsi(e2e::TextOf(app.Control(IDC_TXT)));
  // Windows names the whole address to a proxy, Wine's WinHTTP the path alone. The pages of the
  // browser controls come this way too: they follow the same settings.
  const std::string full = "http://127.0.0.1:" + std::to_string(service) + "/search.php?";
  auto isQuery = [&](const std::string& t) { return t.rfind(full, 0) == 0 || t.rfind("/search.php?", 0) == 0; };
  std::lock_guard<std::mutex> lock(mutex);
  std::string seen;
  for (const std::string& t : targets) seen += t + "\n";
  EXPECT_EQ(std::count_if(targets.begin(), targets.end(), isQuery), 1) << seen;
}

}  // namespace
