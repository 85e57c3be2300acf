// The fixed catalogue of 28 province entries and their 478 cities with the service's city ids,
// and the picker item texts built from it ("name + separator + number").
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qr {

inline constexpr int kProvinceCount = 28;
// The 28 province names joined by "," in province-number order.
extern const std::u16string_view kProvinceNames;

struct CatalogueRow {
  std::u16string_view provinceCities;   // city names joined by ","
  std::u16string_view provinceCityIds;  // city ids joined by ",", same order
};
// Rows 1..28 at their province number; entries 0, 29 and 30 stay empty.
const std::array<CatalogueRow, 31>& Catalogue();

inline constexpr std::u16string_view kProvinceSeparator = u"         ,";        // 9 spaces
inline constexpr std::u16string_view kCitySeparator = u"                ,";     // 16 spaces

// The 28 province picker items, "直辖市         ,1" … "安徽         ,28".
std::vector<std::u16string> ProvinceItems();
// City picker items for the province picker's current text; empty when it has no number or row.
std::vector<std::u16string> CityItemsFor(std::u16string_view provinceItemText);
// The second comma-separated field of an item's text; nullopt when the text has none.
std::optional<std::u16string_view> ItemNumber(std::u16string_view itemText);

}  // namespace qr
