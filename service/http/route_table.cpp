/*
 * Reads one parameter from a raw query string, comparing names after percent-decoding.
 */
#include "service/http/route_table.h"

#include "service/http/search_request.h"

namespace qs {

// Names are decoded before comparing, so "%6B=1" matches key "k", and a name with a broken escape
// is skipped. A broken value on the first match returns nothing rather than trying later pairs.
std::optional<std::string> QueryValue(std::string_view rawQuery, std::string_view key) {
  size_t at = 0;
  while (at <= rawQuery.size()) {
    size_t end = rawQuery.find('&', at);
    if (end == std::string_view::npos) end = rawQuery.size();
    const std::string_view pair = rawQuery.substr(at, end - at);
    const size_t eq = pair.find('=');
    const std::optional<std::string> name = PercentDecode(pair.substr(0, eq), true);
    if (name && *name == key) {
      return eq == std::string_view::npos ? std::optional<std::string>("") : PercentDecode(pair.substr(eq + 1), true);
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace qs
