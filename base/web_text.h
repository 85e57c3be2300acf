// The two ways text goes onto the web, shared by the program (the request address, its own
// failure page) and the service (its pages and links), so each rule is written once.
#pragma once
#include <string>
#include <string_view>

namespace qr {

// Percent-encoding of every byte of UTF-8 text except ALPHA, DIGIT and "-._~".
std::string PercentEncode(std::string_view utf8);

// "&", "<", ">" and '"' as references: the text reads the same inside an element or a quoted
// attribute value and can open neither.
std::string HtmlEscape(std::string_view text);
// The same, appended to `out`.
void AppendHtmlEscaped(std::string& out, std::string_view text);

}  // namespace qr
