/*
 * Decides which charset a page's bytes are in and reads the labels that name one. DetectCharset
 * tries a byte-order mark first, then the Content-Type charset parameter, then a <meta> found by a
 * prescan of the first 1024 bytes. When none of these gives an answer, it falls back to UTF-8 if
 * the bytes validate as such and GB18030 if not. The prescan walks tags attribute by attribute
 * with NextAttr, passing comments and other markup, and returns the label of the first <meta> that
 * declares one. CharsetFromLabel maps a label to one of five charsets, and the returned
 * string_views point into the input.
 */
#include "html/charset.h"

#include <string>

namespace qr::html {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only s is folded, so prefix must already be lower case.
    if (Lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// The value after "charset" in a Content-Type or a meta content attribute.
std::string_view CharsetParameter(std::string_view s) {
  // Each "charset" not followed by '=' is passed and the search goes on: "charsetx; charset=gbk"
  // gives "gbk".
  for (size_t i = 0; i + 7 <= s.size(); ++i) {
    if (!StartsWithNoCase(s.substr(i), "charset")) continue;
    size_t j = i + 7;
    while (j < s.size() && IsSpace(s[j])) ++j;
    if (j >= s.size() || s[j] != '=') continue;
    ++j;
    while (j < s.size() && IsSpace(s[j])) ++j;
    if (j < s.size() && (s[j] == '"' || s[j] == '\'')) {
      char q = s[j++];
      size_t end = s.find(q, j);
      // An unclosed quote gives no value, not the rest of the string.
      if (end == std::string_view::npos) return {};
      return s.substr(j, end - j);
    }
    // Unquoted, the value ends at white space or ';': "text/html; charset=utf-8; x" gives "utf-8".
    size_t end = j;
    while (end < s.size() && !IsSpace(s[end]) && s[end] != ';') ++end;
    return s.substr(j, end - j);
  }
  return {};
}

struct Attr {
  std::string_view name, value;
};

// Reads one attribute of a tag in the prescan; false at the tag's end.
bool NextAttr(std::string_view b, size_t& i, Attr& a) {
  while (i < b.size() && (IsSpace(b[i]) || b[i] == '/')) ++i;
  if (i >= b.size() || b[i] == '>') return false;
  size_t start = i;
  while (i < b.size() && !IsSpace(b[i]) && b[i] != '=' && b[i] != '>' && (i == start || b[i] != '/')) ++i;
  a.name = b.substr(start, i - start);
  a.value = {};
  while (i < b.size() && IsSpace(b[i])) ++i;
  // An attribute without '=' keeps an empty value, and i stays after the name and its spaces.
  if (i >= b.size() || b[i] != '=') return true;
  ++i;
  while (i < b.size() && IsSpace(b[i])) ++i;
  if (i >= b.size()) return true;
  if (b[i] == '"' || b[i] == '\'') {
    char q = b[i++];
    size_t end = b.find(q, i);
    // An unclosed quote takes the rest of the buffer. i then lands one past the end, where every
    // loop over b stops.
    if (end == std::string_view::npos) end = b.size();
    a.value = b.substr(i, end - i);
    i = end + 1;
    return true;
  }
  start = i;
  while (i < b.size() && !IsSpace(b[i]) && b[i] != '>') ++i;
  a.value = b.substr(start, i - start);
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() && StartsWithNoCase(a, lower);
}

}  // namespace

std::optional<Charset> CharsetFromLabel(std::string_view label) {
  std::string l;
  // The label is trimmed and lower-cased first, so " UTF-8 " matches "utf-8".
  for (char c : Trim(label)) l.push_back(Lower(c));
  // Every GB2312 and GBK alias is read as GB18030, their superset.
  for (std::string_view s : {"gb2312", "gbk", "x-gbk", "gb18030", "cp936", "windows-936", "csgb2312",
                             "chinese", "gb_2312-80", "iso-ir-58"}) {
    if (l == s) return Charset::Gb18030;
  }
  for (std::string_view s : {"utf-8", "utf8", "unicode-1-1-utf-8"}) {
    if (l == s) return Charset::Utf8;
  }
  for (std::string_view s : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "windows-1252",
                             "cp1252", "us-ascii", "ascii"}) {
    if (l == s) return Charset::Windows1252;
  }
  // UTF-16 without a stated byte order is taken as little-endian.
  if (l == "utf-16" || l == "utf-16le") return Charset::Utf16LE;
  if (l == "utf-16be") return Charset::Utf16BE;
  return std::nullopt;
}

std::string_view ContentTypeCharset(std::string_view contentType) { return CharsetParameter(contentType); }

std::string_view PrescanMetaCharset(std::string_view all) {
  std::string_view b = all.substr(0, 1024);
  size_t i = 0;
  while (i < b.size()) {
    if (b[i] != '<') { ++i; continue; }
    std::string_view rest = b.substr(i);
    if (rest.starts_with("<!--")) {
      // An unclosed comment ends the prescan with no label, as an unclosed "<!", "</" or "<?" does
      // below.
      size_t end = b.find("-->", i + 4);
      if (end == std::string_view::npos) return {};
      i = end + 3;
      continue;
    }
    // "<meta" must be followed by white space or '/', so "<metadata" is read as an ordinary tag.
    if (StartsWithNoCase(rest, "<meta") && rest.size() > 5 && (IsSpace(rest[5]) || rest[5] == '/')) {
      i += 5;
      Attr a;
      std::string_view charset, content;
      bool httpEquivContentType = false;
      // The first charset and the first content attribute are kept, while http-equiv keeps its
      // last value.
      while (NextAttr(b, i, a)) {
        if (EqualsNoCase(a.name, "charset") && charset.empty()) charset = a.value;
        else if (EqualsNoCase(a.name, "content") && content.empty()) content = a.value;
        else if (EqualsNoCase(a.name, "http-equiv")) httpEquivContentType = EqualsNoCase(Trim(a.value), "content-type");
      }
      // A charset attribute wins over http-equiv content whatever their order. A meta declaring
      // neither is passed, and the scan goes on.
      if (!charset.empty()) return Trim(charset);
      if (httpEquivContentType) {
        std::string_view c = CharsetParameter(content);
        if (!c.empty()) return Trim(c);
      }
      continue;
    }
    bool letter = rest.size() > 1 && Lower(rest[1]) >= 'a' && Lower(rest[1]) <= 'z';
    bool endLetter = rest.size() > 2 && rest[1] == '/' && Lower(rest[2]) >= 'a' && Lower(rest[2]) <= 'z';
    // Other tags are passed attribute by attribute, so a '>' or "<meta" inside a quoted value
    // neither ends nor starts a tag. The ++i below steps over the closing '>'.
    if (letter || endLetter) {
      i += endLetter ? 2 : 1;
      while (i < b.size() && !IsSpace(b[i]) && b[i] != '>') ++i;
      Attr a;
      while (NextAttr(b, i, a)) {
      }
      ++i;
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("</") || rest.starts_with("<?")) {
      size_t end = b.find('>', i);
      if (end == std::string_view::npos) return {};
      i = end + 1;
      continue;
    }
    ++i;
  }
  return {};
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len;
    // lo and hi bound the second byte. E0 needs A0..BF (no overlong forms), ED needs 80..9F (no
    // surrogates), F0 needs 90..BF, and F4 needs 80..8F (nothing above U+10FFFF). C0, C1 and F5
    // and above fail outright.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    else return false;
    // A sequence cut by the end of the input fails.
    if (i + len > n) return false;
    auto d = static_cast<unsigned char>(s[i + 1]);
    if (d < lo || d > hi) return false;
    for (size_t k = 2; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

CharsetChoice DetectCharset(std::string_view b, std::string_view contentType) {
  // Byte-order marks win over every label, and their length is returned so the caller skips them.
  if (b.starts_with("\xEF\xBB\xBF")) return {Charset::Utf8, 3};
  if (b.starts_with("\xFF\xFE")) return {Charset::Utf16LE, 2};
  if (b.starts_with("\xFE\xFF")) return {Charset::Utf16BE, 2};
  if (auto c = CharsetFromLabel(ContentTypeCharset(contentType))) return {*c, 0};
  if (auto c = CharsetFromLabel(PrescanMetaCharset(b))) {
    // A page cannot declare UTF-16 from inside itself: the bytes that say so are ASCII.
    if (*c == Charset::Utf16LE || *c == Charset::Utf16BE) return {Charset::Utf8, 0};
    return {*c, 0};
  }
  // Pure ASCII validates as UTF-8.
  return {IsValidUtf8(b) ? Charset::Utf8 : Charset::Gb18030, 0};
}

}  // namespace qr::html
