/*
 * Folds stop and line names into one comparable form and builds and searches the sorted name
 * indexes of a City. FoldName decodes UTF-8 one code point at a time, maps each through FoldChar
 * (width, case, brackets, punctuation, spaces dropped, traditional to simplified through
 * kHanziSimplified) and encodes the result again. LineKey also strips a leading 公交 and one
 * trailing 号线, 路 or 线. BuildNameIndex fills three vectors of (name, index) pairs sorted by name,
 * which FindLines searches by binary search, so it must run again whenever stops or lines change.
 */
#include "service/model/names.h"

#include <algorithm>

namespace qs {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The code point at s[i], i moved past it; a byte that does not start a whole, shortest,
// non-surrogate sequence is U+FFFD and only that byte is taken.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  // ASCII takes one byte and is never replaced.
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len;
  char32_t cp, min;
  // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 and above only values
  // past U+10FFFF, so they fall to the replacement branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // A truncated sequence consumes only its lead byte, so the bytes after it are decoded on their
  // own. The caller keeps i below s.size().
  if (s.size() - i < len) {
    ++i;
    return kReplacement;
  }
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches overlong forms, for example E0 80 80 decoding to 0 < 0x800, as well as values past
  // U+10FFFF and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Inputs come from FoldChar over NextCodePoint output, so they are at most U+10FFFF and never
// surrogates.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Zero is safe as the no-character marker because NUL is among the controls FoldChar drops, so no
// kept character is ever 0.
constexpr char32_t kDrop = 0;

bool IsSpace(char32_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

// One character's folded form; kDrop for none.
char32_t FoldChar(char32_t c) {
  // For example U+FF21 (full-width A) minus 0xFEE0 gives 0x41, which the ASCII branch then lowers
  // to 'a'.
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width ASCII
  if (c < 0x80) {
    if (c <= 0x20 || c == 0x7F) return kDrop;
    if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
    if (c == '[' || c == '{' || c == '<') return '(';
    if (c == ']' || c == '}' || c == '>') return ')';
    return c;
  }
  if (IsSpace(c)) return kDrop;
  switch (c) {
    // Opening and closing brackets of every kind.
    case 0x3008: case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x3014: case 0x3016:
    case 0x3018: case 0x301A: case 0xFE59: case 0xFE5B: case 0xFE5D: case 0xFF5F: case 0x2985:
      return '(';
    case 0x3009: case 0x300B: case 0x300D: case 0x300F: case 0x3011: case 0x3015: case 0x3017:
    case 0x3019: case 0x301B: case 0xFE5A: case 0xFE5C: case 0xFE5E: case 0xFF60: case 0x2986:
      return ')';
    case 0x3001: case 0xFE50: case 0xFE51: case 0xFF64: return ',';
    case 0x3002: case 0xFE52: case 0xFF61: return '.';
    case 0xFE55: return ':';
    case 0xFE54: return ';';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212:
    case 0xFE58: case 0xFE63: return '-';
    case 0x301C: case 0x3030: return '~';
    case 0x2018: case 0x2019: return '\'';
    case 0x201C: case 0x201D: return '"';
    case 0x2022: case 0x2027: case 0x30FB: case 0xFF65: return 0x00B7;
    default: break;
  }
  // This is a binary search, so kHanziSimplified must be sorted ascending by `from`. Code points
  // below 0x3400 are not looked up.
  if (c >= 0x3400) {
    const HanziVariant* end = kHanziSimplified + kHanziSimplifiedCount;
    const HanziVariant* v =
        std::lower_bound(kHanziSimplified, end, c, [](const HanziVariant& h, char32_t x) { return h.from < x; });
    if (v != end && v->from == c) return v->to;
  }
  return c;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// LineKey of a name already folded.
std::string KeyOfFolded(std::string f) {
  static constexpr std::string_view kBus = "公交";
  // The strict size check keeps a name that is only 公交, or only a suffix, from becoming empty.
  // This means no key is ever empty.
  if (f.size() > kBus.size() && StartsWith(f, kBus)) f.erase(0, kBus.size());
  // Only one suffix is removed, and 号线 is tried before 线, so "1号线" gives "1" rather than "1号".
  for (std::string_view suffix : {std::string_view("号线"), std::string_view("路"), std::string_view("线")}) {
    if (f.size() > suffix.size() && EndsWith(f, suffix)) {
      f.resize(f.size() - suffix.size());
      break;
    }
  }
  return f;
}

// The lines (ascending, once each) that `index`, sorted by its first member, pairs with `key`.
std::vector<const Line*> LinesAt(const City& city, const std::vector<std::pair<std::string, int>>& index,
                                 std::string_view key) {
  const auto less = [](const std::pair<std::string, int>& e, std::string_view k) { return e.first < k; };
  std::vector<int> found;
  // Several entries may name the same line, for example a name and an identical alias. These are
  // sorted and deduplicated into ascending line ids.
  for (auto it = std::lower_bound(index.begin(), index.end(), key, less); it != index.end() && it->first == key; ++it)
    found.push_back(it->second);
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<const Line*> out;
  out.reserve(found.size());
  for (int l : found) out.push_back(&city.lines[l]);
  return out;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const char32_t c = FoldChar(NextCodePoint(name, i));
    if (c != kDrop) AppendUtf8(out, c);
  }
  return out;
}

std::string LineKey(std::string_view name) { return KeyOfFolded(FoldName(name)); }

// Each form gets a key with and without the network prefix. For network "北京", the form "1路" gives
// "1" and "北京1", and "北京1路" gives the same two.
std::vector<std::string> LineKeys(const Line& line) {
  std::vector<std::string_view> forms{line.name};
  if (!line.ref.empty()) forms.push_back(line.ref);
  for (const std::string& a : line.aliases) forms.push_back(a);
  const std::string network = FoldName(line.network);
  std::vector<std::string> keys;
  for (std::string_view form : forms) {
    std::string f = FoldName(form);
    // An empty fold is skipped, so no line is indexed under an empty key.
    if (f.empty()) continue;
    keys.push_back(KeyOfFolded(f));
    if (network.empty()) continue;
    // A form that equals the network is neither cut to nothing nor given the network a second
    // time.
    if (f.size() > network.size() && StartsWith(f, network)) {
      keys.push_back(KeyOfFolded(f.substr(network.size())));
    } else if (!StartsWith(f, network)) {
      keys.push_back(KeyOfFolded(network + f));
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

std::vector<const Line*> FindLines(const City& city, std::string_view typed) {
  if (typed.empty()) return {};
  // The raw name or alias is tried first, matched unfolded. The folded key is used only when
  // nothing matches exactly.
  std::vector<const Line*> exact = LinesAt(city, city.lineNames, typed);
  if (!exact.empty()) return exact;
  const std::string key = LineKey(typed);
  if (key.empty()) return {};
  return LinesAt(city, city.lineKeys, key);
}

void BuildNameIndex(City& city) {
  city.stopsByName.clear();
  city.stopsByName.reserve(city.stops.size());
  // Ids are positions in city.stops. Sorting the pairs puts equal names in ascending id order.
  for (size_t s = 0; s < city.stops.size(); ++s) city.stopsByName.emplace_back(FoldName(city.stops[s]), static_cast<int>(s));
  std::sort(city.stopsByName.begin(), city.stopsByName.end());
  city.lineNames.clear();
  city.lineKeys.clear();
  for (size_t l = 0; l < city.lines.size(); ++l) {
    const Line& line = city.lines[l];
    const int id = static_cast<int>(l);
    // Names and aliases are stored unfolded, for FindLines' exact match.
    city.lineNames.emplace_back(line.name, id);
    for (const std::string& a : line.aliases) city.lineNames.emplace_back(a, id);
    for (std::string& k : LineKeys(line)) city.lineKeys.emplace_back(std::move(k), id);
  }
  std::sort(city.lineNames.begin(), city.lineNames.end());
  std::sort(city.lineKeys.begin(), city.lineKeys.end());
}

}  // namespace qs
