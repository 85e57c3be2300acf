// Character references: numeric and named ones, as browsers read them.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qr::html {

// Reads the reference starting at the '&' at `amp` and appends its text to `out`. Returns the
// bytes it consumed, 0 when there is none (the '&' is then plain text). Legacy names such as
// "&nbsp" count without the semicolon, except in attributes before '=' or a letter or digit.
size_t ReadCharRef(std::string_view bytes, size_t amp, bool inAttribute, std::u16string& out);

}  // namespace qr::html
