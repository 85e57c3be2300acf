/*
 * Checks how proxy settings become a route for a request. ChooseProxy turns the system's automatic
 * flag and the user's settings into a ProxyChoice. ProxiesFor reduces a proxy list to the entries
 * for one scheme. ChooseRoute goes through detection, then the script, then the fixed proxy, using
 * a lookup callback. ProxySettingsReading decides when the settings are read again and reports
 * whether a new reading differs.
 */
#include <gtest/gtest.h>

#include "query/proxy_choice.h"

namespace qr {
namespace {

using Kind = ProxyChoice::Kind;

// When the system's automatic proxy is available it wins, even over unreadable settings. Otherwise
// a fixed proxy gives Named, a script or detection gives PerAddress, and no proxy at all, even
// with exceptions set, gives Default.
TEST(ProxyChoice, AutomaticWhereTheSystemHasItElseTheUsersSettings) {
  const UserProxySettings manual{false, u"", u"10.0.0.1:8080", u"<local>"};
  const UserProxySettings script{false, u"http://wpad/proxy.pac", u"", u""};
  // Detection with a fixed proxy keeps that proxy and its exceptions in the choice as the
  // fallback, with the detect flag set and no script.
  const UserProxySettings detectWithFallback{true, u"", u"10.0.0.1:8080", u"*.lan"};
  const UserProxySettings none{};
  const UserProxySettings bypassOnly{false, u"", u"", u"<local>"};
  struct Case {
    const char* name;
    bool automatic;
    std::optional<UserProxySettings> user;
    ProxyChoice expected;
  } cases[] = {
      {"8.1 and later, whatever the user set", true, manual, {Kind::Automatic, u"", u"", false, u""}},
      {"8.1 and later, settings unreadable", true, std::nullopt, {Kind::Automatic, u"", u"", false, u""}},
      {"settings unreadable", false, std::nullopt, {Kind::Default, u"", u"", false, u""}},
      {"nothing set", false, none, {Kind::Default, u"", u"", false, u""}},
      {"exceptions without a proxy", false, bypassOnly, {Kind::Default, u"", u"", false, u""}},
      {"fixed proxy", false, manual, {Kind::Named, u"10.0.0.1:8080", u"<local>", false, u""}},
      {"script", false, script, {Kind::PerAddress, u"", u"", false, u"http://wpad/proxy.pac"}},
      {"detection, the fixed proxy as fallback", false, detectWithFallback,
       {Kind::PerAddress, u"10.0.0.1:8080", u"*.lan", true, u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseProxy(c.automatic, c.user), c.expected) << c.name;
}

}  // namespace
}  // namespace qr

namespace qr {
namespace {

using Route = ProxyRoute::Kind;

TEST(ProxyChoice, ListsAsWinHttpTakesThemForTheRequestsScheme) {
  struct Case {
    const char* name;
    std::u16string_view list, scheme;
    std::u16string expected;
  } cases[] = {
      {"one proxy", u"a:80", u"http", u"a:80"},
      {"a list, every entry in order", u"a:80; b:8080", u"http", u"a:80;b:8080"},
      {"blank-separated entries around the semicolons", u" a:80 ;b:8080; ", u"http", u"a:80;b:8080"},
      {"per scheme, http", u"http=a:80;https=b:80", u"http", u"a:80"},
      {"per scheme, https", u"http=a:80;https=b:80", u"https", u"b:80"},
      {"per scheme mixed with plain entries", u"https=b:80;c:3128", u"http", u"c:3128"},
      {"per scheme, none for ours", u"ftp=f:21;socks=s:1080", u"http", u""},
      {"an address with its scheme", u"http=http://a:80", u"http", u"a:80"},
      {"a script's list", u"PROXY a:80; PROXY b:80; DIRECT", u"http", u"a:80;b:80"},
      {"a script's DIRECT", u"DIRECT", u"http", u""},
      {"a script's SOCKS and HTTPS proxies for plain http", u"SOCKS s:1080; HTTPS t:443; PROXY a:80", u"http",
       u"a:80"},
      {"a script's HTTPS proxy for https", u"HTTPS t:443; proxy a:80", u"https", u"t:443;a:80"},
      {"empty", u"", u"http", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxiesFor(c.list, c.scheme), c.expected) << c.name;
}

// What each lookup answers in a case (nothing: it fails).
struct Lookups {
  LookupAnswer detect, script;
};

// Detection is tried first, and the script only when detection fails. The fixed proxy and its
// exceptions apply only when both fail. A script's lone DIRECT is final even with a fixed proxy
// set, while a DIRECT after proxies is simply dropped from the list.
TEST(ProxyChoice, DetectionThenTheScriptThenTheFixedProxy) {
  const ProxyChoice both{Kind::PerAddress, u"f:8080", u"<local>", true, u"http://pac/p.pac"};
  const ProxyChoice scriptAndFixed{Kind::PerAddress, u"f:8080", u"<local>", false, u"http://pac/p.pac"};
  const ProxyChoice scriptOnly{Kind::PerAddress, u"", u"", false, u"http://pac/p.pac"};
  const ProxyChoice fixedList{Kind::Named, u"http=a:80;https=b:80", u"*.lan", false, u""};
  const ProxyChoice fixedSocksOnly{Kind::Named, u"socks=s:1080", u"", false, u""};
  const LookupAnswer failed;
  struct Case {
    const char* name;
    ProxyChoice choice;
    Lookups answers;
    std::vector<ProxyLookup> asked;
    ProxyRoute expected;
  } cases[] = {
      {"detection answers: the script is not fetched", both, {LookupAnswer{u"d:80"}, LookupAnswer{u"PROXY s:80"}},
       {ProxyLookup::Detect}, {Route::Proxies, u"d:80", u""}},
      {"detection fails: the script answers", both, {failed, LookupAnswer{u"PROXY s:80; PROXY t:80"}},
       {ProxyLookup::Detect, ProxyLookup::Script}, {Route::Proxies, u"s:80;t:80", u""}},
      {"both fail: the fixed proxy", both, {failed, failed}, {ProxyLookup::Detect, ProxyLookup::Script},
       {Route::Proxies, u"f:8080", u"<local>"}},
      {"the script says DIRECT although a fixed proxy is set", scriptAndFixed, {std::nullopt, LookupAnswer{u"DIRECT"}},
       {ProxyLookup::Script}, {Route::Direct, u"", u""}},
      {"the script's list ends in DIRECT", scriptAndFixed, {std::nullopt, LookupAnswer{u"PROXY a:80; DIRECT"}},
       {ProxyLookup::Script}, {Route::Proxies, u"a:80", u""}},
      {"the script fails, no fixed proxy: the session's way", scriptOnly, {std::nullopt, failed},
       {ProxyLookup::Script}, {Route::Session, u"", u""}},
      {"a fixed list per scheme", fixedList, {}, {}, {Route::Proxies, u"a:80", u"*.lan"}},
      {"a fixed proxy for SOCKS alone goes direct", fixedSocksOnly, {}, {}, {Route::Direct, u"", u""}},
      {"8.1 and later: the session's automatic proxy", ProxyChoice{Kind::Automatic, u"", u"", false, u""}, {}, {},
       {Route::Session, u"", u""}},
      {"nothing set", ProxyChoice{}, {}, {}, {Route::Session, u"", u""}},
  };
  // The fake lookup records every kind it is asked for, so the test also proves when a lookup is
  // skipped. When detection answers, the script is never fetched, and Automatic, Named or Default
  // choices ask nothing at all.
  for (const Case& c : cases) {
    std::vector<ProxyLookup> asked;
    const ProxyRoute route = ChooseRoute(c.choice, u"http", [&](ProxyLookup l) -> LookupAnswer {
      asked.push_back(l);
      return l == ProxyLookup::Detect ? c.answers.detect : c.answers.script;
    });
    EXPECT_EQ(route, c.expected) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// Due is true before any reading and again kSettingsReuseMs after the latest Update: a reading at
// 1000 is due at 1000 + kSettingsReuseMs, not a millisecond earlier. Update returns true only when
// the choice differs from the one held, and the first reading returns false.
TEST(ProxyChoice, SettingsAreReadAgainAfterAShortWhileAndAChangeIsNoticed) {
  ProxySettingsReading reading;
  EXPECT_TRUE(reading.Due(0));
  const ProxyChoice fixed{Kind::Named, u"a:80", u"", false, u""};
  EXPECT_FALSE(reading.Update(fixed, 1000)) << "the first reading changes nothing";
  EXPECT_FALSE(reading.Due(1000 + ProxySettingsReading::kSettingsReuseMs - 1));
  EXPECT_TRUE(reading.Due(1000 + ProxySettingsReading::kSettingsReuseMs));
  EXPECT_FALSE(reading.Update(fixed, 5000)) << "the same settings";
  const ProxyChoice other{Kind::Named, u"b:80", u"", false, u""};
  EXPECT_TRUE(reading.Update(other, 9000));
  EXPECT_EQ(reading.choice(), other);
  EXPECT_FALSE(reading.Due(9000));
}

}  // namespace
}  // namespace qr
