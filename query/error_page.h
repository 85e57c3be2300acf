// The query browser's own page for a navigation that failed.
#pragma once
#include <string>

namespace qr {

// UTF-8 HTML that says what failed and carries the failure text "请尝试以下操作" in a header
// cell (TH), where the station rule finds it; it holds neither marker of the other modes.
std::string ErrorPageHtml(const std::u16string& what);

}  // namespace qr
