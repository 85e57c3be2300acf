/*
 * Checks the built-in province and city table and the "name,number" list items made from it,
 * including how ItemNumber reads the number back so CityItemsFor can find a province's cities.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/u16.h"
#include "catalogue/catalogue.h"

namespace qr {
namespace {

TEST(Catalogue, DataInvariants) {
  const auto& rows = Catalogue();
  // Rows 0, 29 and 30 hold no cities; only rows 1 to kProvinceCount are read below.
  EXPECT_TRUE(rows[0].provinceCities.empty() && rows[29].provinceCities.empty() && rows[30].provinceCities.empty());
  EXPECT_EQ(Split(kProvinceNames, u',').size(), 28u);
  std::set<int> ids;
  size_t cities = 0, fewest = 1000, most = 0;
  for (int n = 1; n <= kProvinceCount; ++n) {
    auto names = Split(rows[n].provinceCities, u',');
    auto idTexts = Split(rows[n].provinceCityIds, u',');
    // Names and ids are parallel comma lists, so a city's id is the field at the same position as
    // its name.
    ASSERT_EQ(names.size(), idTexts.size()) << "row " << n;
    fewest = std::min(fewest, names.size());
    most = std::max(most, names.size());
    cities += names.size();
    for (auto name : names) {
      EXPECT_FALSE(name.empty()) << "row " << n;
      EXPECT_FALSE(Contains(name, u" ")) << Utf8(name);
    }
    for (auto id : idTexts) {
      ASSERT_FALSE(id.empty());
      // Without leading zeros, each id text matches its stoi value one to one, so the duplicate
      // check on the numbers also covers the texts.
      EXPECT_NE(id[0], u'0') << "leading zero in row " << n;
      int value = std::stoi(Utf8(id));
      EXPECT_TRUE(ids.insert(value).second) << "duplicate id " << value;
    }
  }
  EXPECT_EQ(cities, 478u);
  EXPECT_EQ(fewest, 3u);
  EXPECT_EQ(most, 45u);
  std::set<int> expected;
  // The ids are 1 to 479 with 393 missing, which makes the 478 cities counted above.
  for (int i = 1; i <= 479; ++i)
    if (i != 393) expected.insert(i);
  EXPECT_EQ(ids, expected);
}

TEST(Catalogue, ProvinceItemsCarryTheirNumber) {
  auto items = ProvinceItems();
  ASSERT_EQ(items.size(), 28u);
  // An item is the name padded with spaces, a comma, then the one-based province number.
  EXPECT_EQ(items.front(), u"直辖市         ,1");
  EXPECT_EQ(items.back(), u"安徽         ,28");
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(ItemNumber(items[i]), U16(std::to_string(i + 1)));
}

TEST(Catalogue, CityItemsForAProvince) {
  auto items = ProvinceItems();
  auto capital = CityItemsFor(items[0]);
  ASSERT_EQ(capital.size(), 4u);
  EXPECT_EQ(capital[0], u"北京                ,6");
  EXPECT_EQ(ItemNumber(capital[3]), u"17");

  auto hunan = CityItemsFor(items[16]);
  ASSERT_EQ(hunan.size(), 17u);
  EXPECT_EQ(hunan[15], u"醴陵                ,390");
  EXPECT_EQ(hunan[16], u"湘西                ,439");
  EXPECT_EQ(CityItemsFor(items[24]).size(), 45u);  // 广东
  EXPECT_EQ(CityItemsFor(items[21]).size(), 3u);   // 海南
  EXPECT_EQ(ItemNumber(CityItemsFor(items[12]).back()), u"479");  // 庄河

  // No selection, or a number without a row: empty list, never a crash.
  for (const char16_t* text : {u"", u"直辖市", u"x,0", u"x,29", u"x,31", u"x,-1", u"x,abc", u"x,99999"})
    EXPECT_TRUE(CityItemsFor(text).empty()) << Utf8(text);
}

TEST(Catalogue, ItemNumberIsTheSecondCommaField) {
  EXPECT_EQ(ItemNumber(u""), std::nullopt);
  EXPECT_EQ(ItemNumber(u"abc"), std::nullopt);
  // A comma with nothing after it gives an empty number, not nullopt.
  EXPECT_EQ(ItemNumber(u"a,"), u"");
  EXPECT_EQ(ItemNumber(u"a,12,3"), u"12");
}

}  // namespace
}  // namespace qr
