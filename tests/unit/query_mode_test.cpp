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
  EXPECT_EQ(InfoOf(QueryMode::Transfer).entry, u"公交换乘查询");
  EXPECT_EQ(InfoOf(QueryMode::Line).startCaption, u"路线名");
  EXPECT_EQ(InfoOf(QueryMode::Station).startCaption, u"站点名");
  EXPECT_TRUE(InfoOf(QueryMode::Transfer).showsStop);
  EXPECT_FALSE(InfoOf(QueryMode::Line).showsStop || InfoOf(QueryMode::Station).showsStop);
}

// Picker indices (and config.ini's `type`) map onto the modes in picker order; anything else is no mode.
TEST(QueryMode, PickerIndices) {
  EXPECT_EQ(QueryModeAt(0), QueryMode::Transfer);
  EXPECT_EQ(QueryModeAt(1), QueryMode::Line);
  EXPECT_EQ(QueryModeAt(2), QueryMode::Station);
  for (int index : {-1, 3, -32768, 32767}) EXPECT_EQ(QueryModeAt(index), std::nullopt) << index;
}

TEST(QueryMode, AddressOfEachMode) {
  struct Case {
    QueryMode mode;
    std::u16string_view province, city, start, stop, tail;
  } cases[] = {
      {QueryMode::Transfer, kProvince, kCity, u"天安门", u"西直门", u"1&cid=6&q=%E5%A4%A9%E5%AE%89%E9%97%A8+%E8%A5%BF%E7%9B%B4%E9%97%A8&k=p2p"},
      {QueryMode::Transfer, kProvince, kCity, u"", u"", u"1&cid=6&q=+&k=p2p"},
      {QueryMode::Line, kProvince, kCity, u"1", u"ignored", u"1&cid=6&q=1&k=pp"},
      {QueryMode::Station, kProvince, kCity, u"a", u"ignored", u"1&cid=6&q=a&k=p"},
      {QueryMode::Line, kProvince, u"", u"x", u"", u"1&cid=&q=x&k=pp"},           // no city selected yet
      {QueryMode::Station, u"", u"", u"x", u"", u"&cid=&q=x&k=p"},                    // nothing selected
      {QueryMode::Station, u"a,007", u"b, 12", u"x", u"", u"007&cid= 12&q=x&k=p"},    // numbers taken as text
  };
  for (const auto& c : cases) {
    std::u16string expected(kBase);
    expected += c.tail;
    EXPECT_EQ(BuildQueryAddress(c.mode, c.province, c.city, c.start, c.stop, kHost), expected)
        << Utf8(c.tail);
  }
  EXPECT_EQ(BuildQueryAddress(std::nullopt, kProvince, kCity, u"a", u"b", kHost), u"");
}

// Typed names used to pass into the address raw, so "&k=" or "#" in a name changed the request.
TEST(QueryMode, TypedNamesCannotChangeTheKeys) {
  auto address = BuildQueryAddress(QueryMode::Transfer, kProvince, kCity, u"a&k=pp#x", u"b+c 100%", kHost);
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
