// GBK bytes of the pages and of typed names: iconv natively, the system's code page 936 on Windows.
#pragma once
#include <string>
#include <string_view>

namespace qs {

std::string EncodeGbk(std::u16string_view text);
// Bytes that are not GBK come back as U+FFFD.
std::u16string DecodeGbk(std::string_view bytes);

}  // namespace qs
