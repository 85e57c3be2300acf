// Broken, oversized and binary requests over loopback: the right status, and the server lives on.
#include <gtest/gtest.h>

#include "base/iconv_codec.h"
#include "live_service.h"

namespace qs_test {
namespace {

using qr::QueryMode;

// Builds over-long query values: Repeat of a nine-character escape 80 times is 720 bytes of
// target.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A whole GET with Connection: close, so each reply ends when the server closes and no connection
// is reused from one case to the next.
std::string GetLine(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
}

TEST(ServiceRobustness, BadRequestsGetTheirStatusAndNeverStopTheServer) {
  // Every search case appends its q value to this target, so only that value differs between them.
  const std::string b = "/search.php?p=1&cid=6&k=pp&q=";
  struct Case {
    const char* what;
    std::string request;
    int status;  // 0: the server may just close the connection
    // Passed to Send as its second argument; only the request that never sends its blank line sets
    // it.
    bool halfClose = false;
  };
  const Case cases[] = {
      {"broken escape", GetLine(b + "%zz"), 400},
      {"cut escape", GetLine(b + "1%E"), 400},
      {"lone percent in k", GetLine("/search.php?p=1&cid=6&q=1&k=%"), 400},
      {"NUL byte", GetLine(b + "%00"), 400},
      {"control bytes", GetLine(b + "%01%02%1B"), 400},
      {"neither UTF-8 nor GBK", GetLine(b + "%FF%FF%FF"), 400},
      {"name over the cap", GetLine(b + Repeat("%E5%A4%A9", 80)), 400},
      {"query over the cap", GetLine(b + Repeat("a", 5000)), 400},
      {"target over the library limit", GetLine(b + Repeat("a", 9000)), 414},
      {"keys without values", GetLine("/search.php?&&&==&q&k"), 200},
      {"repeated keys", GetLine("/search.php?p=1&p=2&cid=6&cid=6&q=1&q=2&k=pp&k=p"), 200},
      {"unknown path", GetLine("/nope.php"), 404},
      {"path with escapes", GetLine("/%00%ff/../etc/passwd"), 404},
      {"POST to the search", "POST /search.php HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc", 405},
      {"garbage request line", "GARBAGE\r\n\r\n", 0},
      {"binary junk", std::string("\x16\x03\x01\x00\xff\x00\x01\x02\r\n\r\n", 12), 0},
      {"no blank line", "GET / HTTP/1.1\r\nHost: t", 0, true},
      {"fault 500", GetLine("/fault/500"), 500},
      {"fault redirect", GetLine("/fault/redirect-loop"), 302},
  };
  // All cases run in order against one shared server, so the ASSERT below stops at the first case
  // after which it no longer runs, rather than failing every later case.
  for (const Case& c : cases) {
    RawReply r = SharedService().Send(c.request, c.halfClose);
    if (c.status != 0) {
      EXPECT_EQ(r.status, c.status) << c.what;
      // Error pages must stay under 1 KiB; the 414 is exempt, being the HTTP library's reply and
      // not one of the service's pages.
      if (r.status >= 400 && c.status != 414) {
        EXPECT_LT(r.body.size(), 1024u) << c.what;  // a short page
      }
    }
    ASSERT_TRUE(SharedService().running()) << "after " << c.what;
  }
  // An ordinary page afterwards shows the server still answers after every case.
  EXPECT_EQ(SharedService().Get("/?432").status, 200);
}

// Each fault page keeps its promise: reset cuts its body short of 4096 bytes, big with mb=1 sends
// exactly 1 MiB, charset puts its label into the header with < and > removed ("x-unknown<b>"
// becomes "x-unknownb"), and redirect-loop points to n plus one.
TEST(ServiceRobustness, FaultPagesBehaveAsDocumented) {
  RawReply reset = SharedService().Get("/fault/reset");
  EXPECT_LT(reset.body.size(), 4096u);  // promised 4096, the connection dropped first
  RawReply big = SharedService().Get("/fault/big?mb=1&markers=1");
  EXPECT_EQ(big.body.size(), 1u << 20);
  RawReply odd = SharedService().Get("/fault/charset?label=x-unknown%3Cb%3E");
  EXPECT_EQ(HeaderValue(odd, "Content-Type"), "text/html; charset=x-unknownb");
  EXPECT_NE(qr::DecodeGbk(odd.body).find(u"相关信息1路：甲站-乙站-丙站复制此结果"), std::u16string::npos);
  EXPECT_EQ(ResultBoxText("/fault/charset?label=utf-8", QueryMode::Line), u"1路：甲站→乙站→丙站");
  RawReply redirect = SharedService().Get("/fault/redirect-loop?n=7");
  EXPECT_EQ(HeaderValue(redirect, "Location"), "/fault/redirect-loop?n=8");
  EXPECT_EQ(SharedService().Get("/fault/stall?s=0").status, 200);
}

// A process of its own, started with --utf8, sends UTF-8 pages, has no fault pages, and exits with
// status 0 on Terminate.
TEST(ServiceProcessLife, TermEndsItCleanlyAndUtf8OptionHolds) {
  ServiceProcess own("--utf8");
  ASSERT_GT(own.port(), 0);
  EXPECT_EQ(HeaderValue(own.Get("/?432"), "Content-Type"), "text/html; charset=utf-8");
  // The fault pages are there only for the tests that ask for them.
  EXPECT_EQ(own.Get("/fault/stall?s=0").status, 404);
  EXPECT_EQ(own.Get("/fault/page?kb=1").status, 404);
  EXPECT_EQ(own.Terminate(10), 0);
}

}  // namespace
}  // namespace qs_test
