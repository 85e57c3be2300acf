#include <windows.h>

#include <climits>

#include "base/codepage_win.h"
#include "service/pages/gbk.h"

namespace qs {

std::string EncodeGbk(std::u16string_view text) { return qr::WinCodePage(936).Encode(text); }

std::u16string DecodeGbk(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX / 2) return {};
  const int n = static_cast<int>(bytes.size());
  // Strict first, so bytes that are not GBK show as U+FFFD, as iconv's reading does.
  const int len = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), n, nullptr, 0);
  if (len <= 0) return std::u16string(1, u'\uFFFD');
  std::wstring w(static_cast<size_t>(len), L'\0');
  if (MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes.data(), n, w.data(), len) != len)
    return std::u16string(1, u'\uFFFD');
  return qr::U(w);
}

}  // namespace qs
