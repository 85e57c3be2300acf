#include <gtest/gtest.h>

#include "query/proxy_choice.h"

namespace qr {
namespace {

using Kind = ProxyChoice::Kind;

TEST(ProxyChoice, AutomaticWhereTheSystemHasItElseTheUsersSettings) {
  const UserProxySettings manual{false, u"", u"10.0.0.1:8080", u"<local>"};
  const UserProxySettings script{false, u"http://wpad/proxy.pac", u"", u""};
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
