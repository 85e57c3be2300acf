#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/u16.h"
#include "query/query_mode.h"

namespace qr {
namespace {

constexpr std::u16string_view kHost = u"127.0.0.1:18432";
constexpr std::u16string_view kBase = u"http://127.0.0.1:18432/search.php?p=";
constexpr std::u16string_view kProvince = u"直辖市         ,1";
constexpr std::u16string_view kCity = u"北京                ,6";

// The query part of an address as key → value, split the way a server splits it.
std::map<std::u16string, std::u16string> Keys(std::u16string_view address) {
  std::map<std::u16string, std::u16string> keys;
  auto query = address.substr(address.find(u'?') + 1);
  query = query.substr(0, query.find(u'#'));
  for (auto pair : Split(query, u'&')) {
    auto eq = pair.find(u'=');
    keys[std::u16string(pair.substr(0, eq))] =
        eq == std::u16string_view::npos ? u"" : std::u16string(pair.substr(eq + 1));
  }
  return keys;
}

TEST(QueryMode, TableOfModes) {
  const auto& m = QueryModes();
  EXPECT_EQ(m[0].entry, u"公交换乘查询");
  EXPECT_EQ(m[1].startCaption, u"路线名");
  EXPECT_EQ(m[2].startCaption, u"站点名");
  EXPECT_TRUE(m[0].showsStop);
  EXPECT_FALSE(m[1].showsStop || m[2].showsStop);
}

TEST(QueryMode, PercentEncodesUtf8BytesExceptUnreserved) {
  EXPECT_EQ(PercentEncode(u"Az09-._~"), u"Az09-._~");
  EXPECT_EQ(PercentEncode(u"a b&c#d+e%f=/?"), u"a%20b%26c%23d%2Be%25f%3D%2F%3F");
  EXPECT_EQ(PercentEncode(u"天"), u"%E5%A4%A9");
  EXPECT_EQ(PercentEncode(u""), u"");
}

TEST(QueryMode, AddressOfEachMode) {
  struct Case {
    int mode;
    std::u16string_view province, city, start, stop, tail;
  } cases[] = {
      {0, kProvince, kCity, u"天安门", u"西直门", u"1&cid=6&q=%E5%A4%A9%E5%AE%89%E9%97%A8+%E8%A5%BF%E7%9B%B4%E9%97%A8&k=p2p"},
      {0, kProvince, kCity, u"", u"", u"1&cid=6&q=+&k=p2p"},
      {1, kProvince, kCity, u"1", u"ignored", u"1&cid=6&q=1&k=pp"},
      {2, kProvince, kCity, u"a", u"ignored", u"1&cid=6&q=a&k=p"},
      {1, kProvince, u"", u"x", u"", u"1&cid=&q=x&k=pp"},           // no city selected yet
      {2, u"", u"", u"x", u"", u"&cid=&q=x&k=p"},                    // nothing selected
      {2, u"a,007", u"b, 12", u"x", u"", u"007&cid= 12&q=x&k=p"},    // numbers taken as text
  };
  for (const auto& c : cases) {
    std::u16string expected(kBase);
    expected += c.tail;
    EXPECT_EQ(BuildQueryAddress(c.mode, c.province, c.city, c.start, c.stop, kHost), expected)
        << Utf8(c.tail);
  }
  EXPECT_EQ(BuildQueryAddress(-1, kProvince, kCity, u"a", u"b", kHost), u"");
  EXPECT_EQ(BuildQueryAddress(3, kProvince, kCity, u"a", u"b", kHost), u"");
}

// Typed names used to pass into the address raw, so "&k=" or "#" in a name changed the request.
TEST(QueryMode, TypedNamesCannotChangeTheKeys) {
  auto address = BuildQueryAddress(0, kProvince, kCity, u"a&k=pp#x", u"b+c 100%", kHost);
  auto keys = Keys(address);
  ASSERT_EQ(keys.size(), 4u) << Utf8(address);
  EXPECT_EQ(keys[u"p"], u"1");
  EXPECT_EQ(keys[u"cid"], u"6");
  EXPECT_EQ(keys[u"k"], u"p2p");
  // Exactly one literal "+": the one joining start and destination.
  auto q = keys[u"q"];
  EXPECT_EQ(q, u"a%26k%3Dpp%23x+b%2Bc%20100%25");
  EXPECT_EQ(Split(q, u'+').size(), 2u);
}

}  // namespace
}  // namespace qr
