// Reading the keys of a /search.php request from its raw query string.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Longest raw query string and longest decoded q the service reads; longer ones get 400.
inline constexpr size_t kMaxQueryBytes = 4096;
inline constexpr size_t kMaxNameBytes = 200;

struct SearchRequest {
  std::string p, cid, k;
  std::string start;  // UTF-8; the whole q for k=pp and k=p
  std::string stop;   // UTF-8; k=p2p only
  bool utf8Page = false;  // &enc=utf8
  std::string error;      // non-empty: the request is refused with 400 and this reason
};

// %XX decoding; "+" becomes a space when `plusIsSpace`. Nothing for a broken escape.
std::optional<std::string> PercentDecode(std::string_view raw, bool plusIsSpace);

// A typed name's bytes as UTF-8: taken as they are when they are UTF-8, else read as GBK.
// Nothing when they are neither, or hold control characters.
std::optional<std::string> NameToUtf8(const std::string& bytes);

// Splits the raw query at "&" and "=" (first value of a key wins). For k=p2p the raw q is cut at
// its first literal "+" before decoding, so a "+" typed inside a name (sent as %2B) stays in it.
SearchRequest ParseSearchRequest(std::string_view rawQuery);

}  // namespace qs
