#include "html/char_refs.h"

#include <array>

#include "base/u16.h"
#include "html/named_refs_table.h"

namespace qr::html {
namespace {

// The entry named exactly `name`, or null.
const NamedRef* FindNamed(std::string_view name) {
  // Where the names of each first letter begin, so the search looks at a few dozen at most.
  static const auto starts = [] {
    std::array<uint16_t, 129> a{};
    size_t k = 0;
    for (int c = 0; c <= 128; ++c) {
      while (k < kNamedRefCount && static_cast<unsigned char>(kNamedRefNames[kNamedRefs[k].offset]) < c) ++k;
      a[c] = static_cast<uint16_t>(k);
    }
    return a;
  }();
  auto first = static_cast<unsigned char>(name[0]);
  if (first >= 128) return nullptr;
  const NamedRef* lo = kNamedRefs + starts[first];
  const NamedRef* hi = kNamedRefs + starts[first + 1];
  while (lo < hi) {
    const NamedRef* mid = lo + (hi - lo) / 2;
    int c = std::string_view(kNamedRefNames + mid->offset, mid->length).compare(name);
    if (c == 0) return mid;
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

void AppendNamed(std::u16string& out, const NamedRef& r) {
  AppendCodePoint(out, r.first);
  if (r.second) out.push_back(static_cast<char16_t>(r.second));
}

// Windows-1252 meanings of the C1 range, which pages mean when they write &#150; and the like.
constexpr char16_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'f'); }

// A numeric reference as browsers read it: NUL, surrogates and out-of-range numbers become
// U+FFFD, and 0x80-0x9F the windows-1252 characters.
void AppendReferenced(std::u16string& out, char32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp >= 0x80 && cp <= 0x9F) cp = kC1[cp - 0x80];
  AppendCodePoint(out, cp);
}

}  // namespace

size_t ReadCharRef(std::string_view b, size_t amp, bool inAttribute, std::u16string& out) {
  size_t i = amp + 1;
  if (i < b.size() && b[i] == '#') {
    ++i;
    bool hex = i < b.size() && (b[i] == 'x' || b[i] == 'X');
    if (hex) ++i;
    size_t start = i;
    char32_t cp = 0;
    bool big = false;
    while (i < b.size() && (hex ? IsHex(b[i]) : (b[i] >= '0' && b[i] <= '9'))) {
      int d = b[i] <= '9' ? b[i] - '0' : (b[i] | 32) - 'a' + 10;
      cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
      if (cp > 0x10FFFF) { big = true; cp = 0x110000; }
      ++i;
    }
    if (i == start) return 0;
    if (i < b.size() && b[i] == ';') ++i;
    AppendReferenced(out, big ? 0xFFFD : cp);
    return i - amp;
  }
  size_t end = i;
  while (end < b.size() && end - i < 32 && IsAlnum(b[end])) ++end;
  // The references pages use most, with their ';', need no search.
  if (end < b.size() && b[end] == ';') {
    const std::string_view name = b.substr(i, end - i);
    char16_t common = 0;
    if (name == "nbsp") common = 0xA0;
    else if (name == "amp") common = u'&';
    else if (name == "lt") common = u'<';
    else if (name == "gt") common = u'>';
    else if (name == "quot") common = u'"';
    if (common) {
      out.push_back(common);
      return end + 1 - amp;
    }
  }
  // "&nbsp" without ';' is as common on old pages ("&nbsp200米"), and no longer name starts with
  // "nbsp", so it is the longest match without the search below (the case with ';' was taken above).
  if (end - i >= 4 && b.substr(i, 4) == "nbsp") {
    const size_t after = i + 4;
    if (inAttribute && after < b.size() && (b[after] == '=' || IsAlnum(b[after]))) return 0;
    out.push_back(0xA0);
    return after - amp;
  }
  // The longest name that matches: with ';' only the whole run of letters and digits can be
  // one; shorter ones count only as legacy names without ';'.
  for (size_t len = end - i; len >= 2; --len) {
    const NamedRef* r = FindNamed(b.substr(i, len));
    if (!r) continue;
    size_t after = i + len;
    if (after < b.size() && b[after] == ';') {
      AppendNamed(out, *r);
      return after + 1 - amp;
    }
    if (!r->legacy) continue;
    if (inAttribute && after < b.size() && (b[after] == '=' || IsAlnum(b[after]))) return 0;
    AppendNamed(out, *r);
    return after - amp;
  }
  return 0;
}

}  // namespace qr::html
