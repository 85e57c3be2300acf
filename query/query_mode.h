// The three query modes of the mode picker and the request address they compose.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace qr {

struct QueryModeInfo {
  std::u16string_view entry;         // text of the mode picker's entry
  std::u16string_view startCaption;  // caption of the start label
  bool showsStop;                    // destination box and its label shown
  std::u16string_view kind;          // value of the k key
};
// Modes 0 (transfer), 1 (line), 2 (station), in picker order.
const std::array<QueryModeInfo, 3>& QueryModes();

inline constexpr std::u16string_view kStopCaption = u"目的地";
inline constexpr std::u16string_view kWaitingText = u"正在查询......";

// UTF-8 percent-encoding of every byte except ALPHA, DIGIT and "-._~".
std::u16string PercentEncode(std::u16string_view text);

// "http://" + host + "/search.php?p=" + province number + "&cid=" + city id + "&q=" + names +
// "&k=" + kind; the typed names are percent-encoded so they cannot change the request's keys.
// Mode -1 (or any other mode) gives the empty address.
std::u16string BuildQueryAddress(int mode, std::u16string_view provinceItemText,
                                 std::u16string_view cityItemText, std::u16string_view startText,
                                 std::u16string_view stopText, std::u16string_view host);

}  // namespace qr
