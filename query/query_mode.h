// The three query modes of the mode picker and the request address they compose.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qr {

// The query modes in picker order; each value is the mode picker's index, which config.ini's
// `type` stores.
enum class QueryMode : int { Transfer = 0, Line = 1, Station = 2 };

// The mode at a picker index; none for -1 (nothing selected) and for any other index.
std::optional<QueryMode> QueryModeAt(int index);

struct QueryModeInfo {
  std::u16string_view entry;         // text of the mode picker's entry
  std::u16string_view startCaption;  // caption of the start label
  bool showsStop;                    // destination box and its label shown
  std::u16string_view kind;          // value of the k key
};
// Transfer, line, station, in picker order.
const std::array<QueryModeInfo, 3>& QueryModes();
const QueryModeInfo& InfoOf(QueryMode mode);

inline constexpr std::u16string_view kStopCaption = u"目的地";
inline constexpr std::u16string_view kWaitingText = u"正在查询......";

// "http://" + host + "/search.php?p=" + province number + "&cid=" + city id + "&q=" + names +
// "&k=" + kind; the typed names are percent-encoded (UTF-8) so they cannot change the request's keys.
// No mode (nothing selected) gives the empty address.
std::u16string BuildQueryAddress(std::optional<QueryMode> mode, std::u16string_view provinceItemText,
                                 std::u16string_view cityItemText, std::u16string_view startText,
                                 std::u16string_view stopText, std::u16string_view host);

}  // namespace qr
