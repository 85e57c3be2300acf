#include "html/char_refs.h"

#include <unordered_map>

#include "base/u16.h"

namespace qr::html {
namespace {

struct Named {
  char16_t ch;
  bool legacy;  // recognised without ';'
};

const std::unordered_map<std::string_view, Named>& Names() {
  static const std::unordered_map<std::string_view, Named> names = [] {
    std::unordered_map<std::string_view, Named> m;
    // The Latin-1 names, which old pages write without the semicolon.
    static constexpr std::string_view latin1[] = {
        "nbsp", "iexcl", "cent", "pound", "curren", "yen", "brvbar", "sect", "uml", "copy", "ordf",
        "laquo", "not", "shy", "reg", "macr", "deg", "plusmn", "sup2", "sup3", "acute", "micro",
        "para", "middot", "cedil", "sup1", "ordm", "raquo", "frac14", "frac12", "frac34", "iquest",
        "Agrave", "Aacute", "Acirc", "Atilde", "Auml", "Aring", "AElig", "Ccedil", "Egrave",
        "Eacute", "Ecirc", "Euml", "Igrave", "Iacute", "Icirc", "Iuml", "ETH", "Ntilde", "Ograve",
        "Oacute", "Ocirc", "Otilde", "Ouml", "times", "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml",
        "Yacute", "THORN", "szlig", "agrave", "aacute", "acirc", "atilde", "auml", "aring", "aelig",
        "ccedil", "egrave", "eacute", "ecirc", "euml", "igrave", "iacute", "icirc", "iuml", "eth",
        "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml", "divide", "oslash", "ugrave",
        "uacute", "ucirc", "uuml", "yacute", "thorn", "yuml"};
    for (size_t i = 0; i < std::size(latin1); ++i) m.emplace(latin1[i], Named{static_cast<char16_t>(0xA0 + i), true});
    for (auto [n, c] : {std::pair<std::string_view, char16_t>{"amp", u'&'}, {"AMP", u'&'}, {"lt", u'<'},
                        {"LT", u'<'}, {"gt", u'>'}, {"GT", u'>'}, {"quot", u'"'}, {"QUOT", u'"'},
                        {"COPY", 0xA9}, {"REG", 0xAE}}) {
      m.emplace(n, Named{c, true});
    }
    static constexpr std::pair<std::string_view, char16_t> modern[] = {
        {"apos", u'\''}, {"ensp", 0x2002}, {"emsp", 0x2003}, {"thinsp", 0x2009}, {"zwnj", 0x200C},
        {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F}, {"ndash", 0x2013}, {"mdash", 0x2014},
        {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C},
        {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"dagger", 0x2020}, {"Dagger", 0x2021},
        {"bull", 0x2022}, {"hellip", 0x2026}, {"permil", 0x2030}, {"prime", 0x2032},
        {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"oline", 0x203E},
        {"frasl", 0x2044}, {"euro", 0x20AC}, {"trade", 0x2122}, {"larr", 0x2190}, {"uarr", 0x2191},
        {"rarr", 0x2192}, {"darr", 0x2193}, {"harr", 0x2194}, {"lArr", 0x21D0}, {"rArr", 0x21D2},
        {"hArr", 0x21D4}, {"minus", 0x2212}, {"lowast", 0x2217}, {"le", 0x2264}, {"ge", 0x2265},
        {"ne", 0x2260}, {"equiv", 0x2261}, {"infin", 0x221E}, {"sim", 0x223C}, {"asymp", 0x2248},
        {"loz", 0x25CA}, {"spades", 0x2660}, {"clubs", 0x2663}, {"hearts", 0x2665},
        {"diams", 0x2666}, {"OElig", 0x152}, {"oelig", 0x153}, {"Scaron", 0x160},
        {"scaron", 0x161}, {"Yuml", 0x178}, {"fnof", 0x192}, {"circ", 0x2C6}, {"tilde", 0x2DC}};
    for (auto [n, c] : modern) m.emplace(n, Named{c, false});
    return m;
  }();
  return names;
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
  const auto& names = Names();
  for (size_t len = end - i; len >= 2; --len) {
    auto it = names.find(b.substr(i, len));
    if (it == names.end()) continue;
    size_t after = i + len;
    if (after < b.size() && b[after] == ';') {
      out.push_back(it->second.ch);
      return after + 1 - amp;
    }
    if (!it->second.legacy) continue;
    if (inAttribute && after < b.size() && (b[after] == '=' || IsAlnum(b[after]))) return 0;
    out.push_back(it->second.ch);
    return after - amp;
  }
  return 0;
}

}  // namespace qr::html
