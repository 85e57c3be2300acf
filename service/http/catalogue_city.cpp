/*
 * Pairs each catalogue row's comma-separated city ids with its city names by position: the i-th id
 * goes with the i-th name, and the row's index becomes the province number. Row 0 is skipped.
 * Within a row, the first empty field ends that row's list.
 */
#include "service/http/catalogue_city.h"

#include <algorithm>
#include <string_view>

#include "base/u16.h"
#include "catalogue/catalogue.h"

namespace qs {
namespace {

// The `index`-th comma-separated field of `list`, empty past the end.
std::u16string_view Field(std::u16string_view list, size_t index) {
  // Each pass drops one field and its comma. For example, Field(u"6,7,8", 1) leaves "7,8" and
  // returns "7"; Field(u"6", 3) runs out of commas and returns empty.
  for (size_t i = 0; i < index; ++i) {
    const size_t comma = list.find(u',');
    if (comma == std::u16string_view::npos) return {};
    list.remove_prefix(comma + 1);
  }
  return list.substr(0, list.find(u','));
}

}  // namespace

std::vector<std::pair<std::string, CatalogueCity>> CatalogueCities() {
  std::vector<std::pair<std::string, CatalogueCity>> out;
  const auto& rows = qr::Catalogue();
  // p starts at 1 and is stored as the province, so row 0 never yields a city.
  for (size_t p = 1; p < rows.size(); ++p) {
    for (size_t i = 0;; ++i) {
      const std::u16string_view id = Field(rows[p].provinceCityIds, i);
      if (id.empty()) break;
      const std::string cid = qr::Utf8(id);
      // A linear scan of what is already collected keeps the first row's entry for an id that
      // appears again.
      if (std::none_of(out.begin(), out.end(), [&](const auto& c) { return c.first == cid; }))
        out.emplace_back(cid, CatalogueCity{std::to_string(p), qr::Utf8(Field(rows[p].provinceCities, i))});
    }
  }
  return out;
}

std::optional<CatalogueCity> FindCatalogueCity(const std::string& cid) {
  const std::u16string wanted = qr::U16(cid);
  const auto& rows = qr::Catalogue();
  for (size_t p = 1; p < rows.size(); ++p) {
    for (size_t i = 0;; ++i) {
      const std::u16string_view id = Field(rows[p].provinceCityIds, i);
      if (id.empty()) break;
      // Stops at the first match in row order, the same entry that CatalogueCities keeps for a
      // repeated id.
      if (id == wanted) return CatalogueCity{std::to_string(p), qr::Utf8(Field(rows[p].provinceCities, i))};
    }
  }
  return std::nullopt;
}

}  // namespace qs
