// The two hosted pages after the start: the quick-search page first, the ad strip's page once the
// quick-search page has answered (two pages never load at once), and never later than a few
// seconds when the quick-search page hangs. Both hosts are a loopback server of the driver that
// notes when each request came; the bus host is closed.
#include <gtest/gtest.h>
#include <windows.h>

#include <mutex>
#include <optional>
#include <string>

#include "driver/app_under_test.h"
#include "driver/environment.h"
#include "driver/loopback_faults.h"
#include "driver/poll.h"

namespace {

constexpr char kSearchPage[] = "/ads/qinghefiles.asp";
constexpr char kAdPage[] = "/ads/qingheride_ads.htm";

// Arrival times (GetTickCount64) of the first request for each page, and when the search page's
// answer went out.
struct Arrivals {
  std::mutex mutex;
  std::optional<ULONGLONG> search, searchAnswered, ad;
  std::optional<ULONGLONG> Ad() {
    std::lock_guard<std::mutex> lock(mutex);
    return ad;
  }
  // Keeps the first time only.
  void First(std::optional<ULONGLONG> Arrivals::*mark, ULONGLONG at) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!(this->*mark)) this->*mark = at;
  }
};

// The search page answers after `searchDelayMs` (or never, until the server stops); the ad page
// at once.
e2e::FaultHandler Pages(Arrivals& arrivals, DWORD searchDelayMs) {
  return [&arrivals, searchDelayMs](e2e::FaultConnection& c) {  // the request is read
    const std::string html = e2e::HttpResponse(200, "text/html", "<html><body>page</body></html>");
    const ULONGLONG now = GetTickCount64();
    if (c.target().rfind(kAdPage, 0) == 0) {
      arrivals.First(&Arrivals::ad, now);
      (void)c.Send(html);  // the page's fate is not under test
      return;
    }
    if (c.target().rfind(kSearchPage, 0) != 0) return;
    arrivals.First(&Arrivals::search, now);
    if (!c.Wait(searchDelayMs)) return;  // the server stopped
    arrivals.First(&Arrivals::searchAnswered, GetTickCount64());
    (void)c.Send(html);
  };
}

std::string IniWithPages(const e2e::FaultServer& pages) {
  const std::string closed = "127.0.0.1:" + std::to_string(e2e::ClosedPort());
  return e2e::IniBytes({"bushost=" + closed, "adhost=" + pages.host(), "searchhost=" + pages.host(),
                        "portalhost=" + closed});
}

TEST(PageLoading, AdStripLoadsOnceTheSearchPageHasAnswered) {
  e2e::FaultServer pages;
  ASSERT_TRUE(pages.ok());
  Arrivals arrivals;
  pages.Answer(Pages(arrivals, 1500));
  e2e::AppUnderTest app(IniWithPages(pages));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);

  ASSERT_TRUE(e2e::WaitFor([&] { return arrivals.Ad().has_value(); }, e2e::kStartTimeoutMs))
      << "the ad strip never asked for its page";
  std::lock_guard<std::mutex> lock(arrivals.mutex);
  ASSERT_TRUE(arrivals.search.has_value()) << "the quick-search page was never asked for";
  ASSERT_TRUE(arrivals.searchAnswered.has_value()) << "the ad page came before the search page's answer";
  EXPECT_GE(*arrivals.ad, *arrivals.searchAnswered) << "the two pages loaded at the same time";
  EXPECT_LT(*arrivals.ad - *arrivals.searchAnswered, 2000u) << "the ad page waited on after the answer";
}

TEST(PageLoading, AdStripLoadsWhenTheSearchPageHangs) {
  e2e::FaultServer pages;
  ASSERT_TRUE(pages.ok());
  Arrivals arrivals;
  pages.Answer(Pages(arrivals, INFINITE));
  e2e::AppUnderTest app(IniWithPages(pages));
  ASSERT_TRUE(app.Ready());
  ASSERT_NE(app.Start(), nullptr);

  ASSERT_TRUE(e2e::WaitFor([&] { return arrivals.Ad().has_value(); }, e2e::kStartTimeoutMs))
      << "the ad strip waited for ever on the hanging search page";
  std::lock_guard<std::mutex> lock(arrivals.mutex);
  ASSERT_TRUE(arrivals.search.has_value());
  EXPECT_FALSE(arrivals.searchAnswered.has_value());
  // The strip waits about 3 s for the search page, measured from before its request.
  EXPECT_GE(*arrivals.ad - *arrivals.search, 2000u) << "the ad page did not wait for the search page";
}

}  // namespace
