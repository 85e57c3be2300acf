/*
 * Holds the fixed table of the three query modes in picker order, maps a picker index to a mode,
 * and composes the search request address. BuildQueryAddress takes the province and city entries'
 * numbers and the typed place names, then reads the chosen mode's kind from the table through
 * InfoOf, which indexes the table by the enum's value, so table order and enum values must stay
 * aligned.
 */
#include "query/query_mode.h"

#include "base/u16.h"
#include "base/web_text.h"
#include "catalogue/catalogue.h"

namespace qr {

const std::array<QueryModeInfo, 3>& QueryModes() {
  static const std::array<QueryModeInfo, 3> modes{{
      {u"公交换乘查询", u"出发地", true, u"p2p"},
      {u"公交线路查询", u"路线名", false, u"pp"},
      {u"公交站点查询", u"站点名", false, u"p"},
  }};
  return modes;
}

std::optional<QueryMode> QueryModeAt(int index) {
  // Both -1 (nothing selected) and any index of 3 or more give none.
  if (index < 0 || index >= static_cast<int>(QueryModes().size())) return std::nullopt;
  return static_cast<QueryMode>(index);
}

const QueryModeInfo& InfoOf(QueryMode mode) { return QueryModes()[static_cast<size_t>(mode)]; }

std::u16string BuildQueryAddress(std::optional<QueryMode> mode, std::u16string_view provinceItemText,
                                 std::u16string_view cityItemText, std::u16string_view startText,
                                 std::u16string_view stopText, std::u16string_view host) {
  if (!mode) return {};
  // The numbers go in as the text behind the comma; only typed names are encoded, so a "&", "#"
  // or "+" in a name stays part of that name.
  std::u16string address = u"http://";
  address += host;
  address += u"/search.php?p=";
  // An entry text with no number leaves the key present with an empty value.
  address += ItemNumber(provinceItemText).value_or(u"");
  address += u"&cid=";
  address += ItemNumber(cityItemText).value_or(u"");
  address += u"&q=";
  address += U16(PercentEncode(Utf8(startText)));
  if (*mode == QueryMode::Transfer) {
    address += u'+';
    address += U16(PercentEncode(Utf8(stopText)));
  }
  address += u"&k=";
  address += InfoOf(*mode).kind;
  return address;
}

}  // namespace qr
