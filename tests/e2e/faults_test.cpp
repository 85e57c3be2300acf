// Network faults end to end: the bus host is a loopback server of the driver that answers the
// query with one fault. Each query ends within 20 s in a defined result text, the main window
// answers WM_NULL throughout, and the next query, relayed to the reference service, works.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>

#include "win/control_ids.h"
#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/input.h"
#include "driver/loopback_faults.h"
#include "driver/poll.h"
#include "driver/probe_faults.h"
#include "driver/tray_driver.h"
#include "driver/windows_of.h"

namespace {

using e2e::AppUnderTest;
using e2e::FaultServer;

constexpr wchar_t kWaiting[] = L"正在查询......";
constexpr wchar_t kMessage[] = L"请输入正确的查询信息";
constexpr DWORD kFaultDeadlineMs = 20000;
// A GUI thread that takes longer than this to answer WM_NULL is one a user sees hang.
constexpr double kResponsiveMs = 1000;

struct NetworkFault {
  const char* name;
  int mode;  // 1 line query (the marker cut), 2 station query (the failure text rule)
  std::function<void(FaultServer&)> arm;
  std::wstring expected;
  bool prefixOnly = false;  // the result starts with `expected` and adds at most a few characters
  double atLeastMs = 0;     // ends no sooner: the time-out, not an early failure, ended it
};

std::string BadGbkPage() {
  std::string page = e2e::MarkedGbkPage(L"坏字节@", "gb2312");
  page.replace(page.find('@'), 1, std::string("\x81 \xFF\xFE\x80", 5));
  return page;
}

std::string OnlyEndMarkerPage() {
  return "<html><body><p>" + e2e::ToCodePage(L"青禾公交查询首页-线路 站点 换乘复制此结果", 936) + "</p></body></html>";
}

std::vector<NetworkFault> Faults() {
  const std::string gbkType = "text/html; charset=gb2312";
  return {
      {"ConnectionRefused", 2, [](FaultServer& s) { s.Refuse(); }, kMessage},
      {"ResetMidBody", 2, [](FaultServer& s) { s.Answer(e2e::ResetMidBody()); }, kMessage},
      {"ResetMidBodyLineMode", 1, [](FaultServer& s) { s.Answer(e2e::ResetMidBody()); }, kMessage},
      {"StallAfterHeaders", 2, [](FaultServer& s) { s.Answer(e2e::StallAfterHeaders()); }, kMessage},
      // Every read gets a byte before any per-read time-out, so only the whole page's 15 s budget
      // ends it.
      {"TrickledBody", 2, [](FaultServer& s) { s.Answer(e2e::Trickle()); }, kMessage, false, 14500},
      // The start marker comes first, the end marker after 50 MB: beyond what the reader keeps.
      {"FiftyMegabyteBody", 1, [](FaultServer& s) { s.Answer(e2e::HugeBody(50u << 20)); }, kMessage},
      {"RedirectLoop", 2, [](FaultServer& s) { s.Answer(e2e::RedirectLoop()); }, kMessage},
      {"UnknownCharsetLabel", 1,
       [gbk = e2e::MarkedGbkPage(L"1路：甲站-乙站-丙站", "x-qinghe-unknown")](FaultServer& s) {
         s.Answer(e2e::Fixed(e2e::HttpResponse(200, "text/html; charset=x-qinghe-unknown", gbk)));
       },
       L"1路：甲站→乙站→丙站"},
      // GBK bytes labelled UTF-8: they decode to replacement characters, so no marker is found.
      {"WrongCharsetLabel", 1,
       [gbk = e2e::MarkedGbkPage(L"1路：甲站-乙站-丙站", "utf-8")](FaultServer& s) {
         s.Answer(e2e::Fixed(e2e::HttpResponse(200, "text/html; charset=utf-8", gbk)));
       },
       kMessage},
      // Without the start marker the text before the end marker is the page's header, not an answer.
      {"OnlyTheEndMarker", 1,
       [page = OnlyEndMarkerPage(), gbkType](FaultServer& s) {
         s.Answer(e2e::Fixed(e2e::HttpResponse(200, gbkType, page)));
       },
       kMessage},
      {"InvalidGbkBytes", 1,
       [page = BadGbkPage(), gbkType](FaultServer& s) { s.Answer(e2e::Fixed(e2e::HttpResponse(200, gbkType, page))); },
       L"坏字节", true},
      // A browser shows the body of an error status; so does the query browser.
      {"Http500WithBody", 1,
       [page = e2e::MarkedGbkPage(L"服务器内部错误-500", "gb2312"), gbkType](FaultServer& s) {
         s.Answer(e2e::Fixed(e2e::HttpResponse(500, gbkType, page)));
       },
       L"服务器内部错误→500"},
      {"Http500Empty", 2,
       [gbkType](FaultServer& s) { s.Answer(e2e::Fixed(e2e::HttpResponse(500, gbkType, ""))); }, kMessage},
  };
}

class Network : public ::testing::TestWithParam<NetworkFault> {
 protected:
  // Picks 北京, the mode and the text, presses 查询 and waits for the result box to leave the
  // waiting text; the final text, or nothing after `deadlineMs`.
  std::optional<std::wstring> Query(AppUnderTest& app, int mode, const std::wstring& start, DWORD deadlineMs,
                                    double* tookMs) {
    e2e::ChooseComboItem(app.Control(IDC_CMBTYPE), mode);
    e2e::ChooseComboItem(app.Control(IDC_CMBPROVINCE), 0);
    e2e::ChooseComboItem(app.Control(IDC_CMBCITY), 0);
    (void)SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
    HWND txt = app.Control(IDC_TXT);
    const double t0 = e2e::NowMs();
    DWORD_PTR r = 0;
    // BM_CLICK runs the button's handler, which sets the waiting text before it returns.
    if (!SendMessageTimeoutW(app.Control(IDC_CMDSEARCH), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r)) return std::nullopt;
    std::wstring text;
    const bool done = e2e::WaitFor([&] {
      text = e2e::TextOf(txt);
      return text != kWaiting;
    }, deadlineMs);
    *tookMs = e2e::NowMs() - t0;
    if (!done) return std::nullopt;
    return text;
  }
};

TEST_P(Network, EndsInDefinedTextStaysResponsiveAndNextQueryWorks) {
  const NetworkFault& f = GetParam();
  const unsigned service = e2e::ServicePort();
  ASSERT_NE(service, 0u) << "QR_SERVICE_PORT not set";
  FaultServer server;
  ASSERT_TRUE(server.ok());
  const std::string good = "127.0.0.1:" + std::to_string(service);
  AppUnderTest app(e2e::IniBytes(
      {"bushost=" + server.host(), "adhost=" + good, "searchhost=" + good, "portalhost=" + good}));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);

  f.arm(server);
  e2e::ResponsivenessProbe probe(app.main());
  double took = 0;
  const std::optional<std::wstring> text = Query(app, f.mode, L"1路", kFaultDeadlineMs, &took);
  const int faultRequests = server.requests();
  ASSERT_TRUE(text.has_value()) << "still \"" << kWaiting << "\" after " << took << " ms";
  if (f.prefixOnly) {
    EXPECT_EQ(text->substr(0, f.expected.size()), f.expected);
    EXPECT_LE(text->size(), f.expected.size() + 5) << "more than the bad bytes came out";
  } else {
    EXPECT_EQ(*text, f.expected);
  }
  EXPECT_GE(took, f.atLeastMs) << "ended before the time-out";

  // The same host now relays to the reference service.
  if (!server.Listen()) ADD_FAILURE() << "could not listen again on " << server.host();
  server.Answer(e2e::RelayTo(service));
  double nextTook = 0;
  const std::optional<std::wstring> next = Query(app, 1, L"1路", e2e::kQueryTimeoutMs, &nextTook);
  const double slowest = probe.Stop();
  ASSERT_TRUE(next.has_value()) << "the next query did not end";
  EXPECT_NE(next->find(L"1路（老山公交场站→四惠枢纽站）"), std::wstring::npos);
  EXPECT_EQ(probe.unanswered(), 0);
  EXPECT_LT(slowest, kResponsiveMs);
  EXPECT_TRUE(app.process().Running());
  std::printf("[ figures  ] %s: fault query %.0f ms (%d requests), next query %.0f ms, slowest WM_NULL %.1f ms over "
              "%d probes\n", f.name, took, faultRequests, nextTook, slowest, probe.probes());
}

INSTANTIATE_TEST_SUITE_P(Fault, Network, ::testing::ValuesIn(Faults()),
                         [](const auto& info) { return std::string(info.param.name); });

// Ending the program while a query waits on a stalled server takes no time from the query's 15 s
// budget: through the tray's exit command (the process ends at once), and through a quit message
// to the GUI thread (the message loop ends and the browser's destructor ends its worker).
TEST(FaultExit, DuringStalledQueryEndsAtOnce) {
  struct Way {
    const char* name;
    std::function<bool(AppUnderTest&)> end;
  } ways[] = {
      {"tray exit",
       [](AppUnderTest& app) {
         const DWORD pid = app.process().pid();
         if (!e2e::PickTrayCommand(app.main(), pid, 4)) return false;
         return e2e::AnswerConfirmation(pid, IDOK);
       }},
      {"quit message",
       [](AppUnderTest& app) {
         return PostThreadMessageW(GetWindowThreadProcessId(app.main(), nullptr), WM_QUIT, 0, 0) != FALSE;
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::atomic<bool> stalled{false};  // outlives the server's threads
    FaultServer server;
    ASSERT_TRUE(server.ok());
    server.Answer(e2e::StallAfterHeaders(&stalled));
    AppUnderTest app(e2e::IniBytes({"bushost=" + server.host(), "type=1"}));
    ASSERT_TRUE(app.Ready());
    ASSERT_NE(app.Start(), nullptr);
    (void)SendMessageW(app.Control(IDC_TXTSTART), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"1路"));
    DWORD_PTR r = 0;
    ASSERT_TRUE(SendMessageTimeoutW(app.Control(IDC_CMDSEARCH), BM_CLICK, 0, 0, SMTO_NORMAL, 5000, &r));
    // The request now waits on the stalled body.
    ASSERT_TRUE(e2e::WaitFor([&] { return stalled.load(); }, 5000)) << "no request reached the server";
    ASSERT_EQ(e2e::TextOf(app.Control(IDC_TXT)), kWaiting);

    const double t0 = e2e::NowMs();
    ASSERT_TRUE(way.end(app)) << e2e::TakeInputTrail();
    ASSERT_TRUE(app.process().WaitExit(5000).has_value()) << "still running 5 s after the end was asked for";
    std::printf("[ figures  ] %s during a stalled query: %.0f ms to process end\n", way.name, e2e::NowMs() - t0);
  }
}

}  // namespace
