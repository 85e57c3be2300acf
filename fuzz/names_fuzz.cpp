// Names from arbitrary bytes: the input, cut at NUL bytes, is a typed name and then the names,
// refs, networks and aliases of a few lines and their stops. Folding must never fail and fold a
// folded name to itself; every line must be found by its own name and every stop by its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "service/model/names.h"
#include "service/model/route_planner.h"

namespace {

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || s.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (size_t at = 0; pieces.size() < 13;) {
    const size_t nul = in.find('\0', at);
    pieces.emplace_back(in.substr(at, nul == std::string_view::npos ? std::string_view::npos : nul - at));
    if (nul == std::string_view::npos) break;
    at = nul + 1;
  }
  for (const std::string& p : pieces) {
    const std::string folded = qs::FoldName(p);
    if (!IsUtf8(folded) || qs::FoldName(folded) != folded) __builtin_trap();
  }

  qs::City c;
  const int hub = c.AddStop("甲");
  const size_t n = pieces.size();
  for (size_t i = 1; i < n; ++i) {
    if (pieces[i].empty()) continue;
    qs::Line l{pieces[i], "", "", "", {}};
    l.ref = pieces[(i + 1) % n];
    l.network = pieces[(i + 2) % n];
    l.aliases.push_back(pieces[(i + 3) % n]);
    l.directions.push_back({"上行", {c.AddStop(pieces[i]), hub}});
    const std::vector<std::string> keys = qs::LineKeys(l);
    const std::string own = qs::LineKey(l.name);
    bool hasOwn = own.empty();
    for (const std::string& k : keys) hasOwn |= k == own;
    if (!hasOwn) __builtin_trap();
    c.lines.push_back(std::move(l));
  }
  c.BuildIndex();

  for (const qs::Line* l : qs::FindLines(c, pieces[0])) {
    if (l < c.lines.data() || l >= c.lines.data() + c.lines.size()) __builtin_trap();
  }
  for (const qs::Line& l : c.lines) {
    bool found = false;
    for (const qs::Line* f : qs::FindLines(c, l.name)) found |= f == &l;
    if (!found) __builtin_trap();
  }
  for (int s : qs::MatchStops(c, pieces[0])) {
    if (s < 0 || s >= static_cast<int>(c.stops.size())) __builtin_trap();
  }
  for (size_t s = 0; s < c.stops.size(); ++s) {
    if (qs::FoldName(c.stops[s]).empty()) continue;
    bool found = false;
    for (int m : qs::MatchStops(c, c.stops[s])) found |= m == static_cast<int>(s);
    if (!found) __builtin_trap();
  }
  return 0;
}
