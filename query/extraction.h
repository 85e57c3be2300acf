// Cutting the answer out of a completed result page.
#pragma once
#include <string>
#include <string_view>

#include "query/page.h"
#include "query/query_mode.h"

namespace qr {

inline constexpr std::u16string_view kNoAnswerMessage = u"请输入正确的查询信息";
inline constexpr std::u16string_view kStartMarker = u"相关信息";
inline constexpr std::u16string_view kEndMarker = u"复制此结果";
inline constexpr std::u16string_view kErrorPageText = u"请尝试以下操作";

// Transfer and line: the text between the two markers, with the mode's replacements and CR LF
// doubled; the message when a marker is missing, the end marker comes first or nothing is left.
std::u16string CutMarkedText(std::u16string_view body, QueryMode mode);
// Station: every TH text and every qualifying TD text (with "-" → "→"), each followed by CR LF CR LF;
// the message when no cell was taken or the taken text is the failure page's.
std::u16string CollectStationCells(const Page& page);
// The whole result-box text after a top-level page completes while `mode` is selected (none:
// nothing selected).
std::u16string ExtractQueryResult(std::optional<QueryMode> mode, const Page& page);

}  // namespace qr
