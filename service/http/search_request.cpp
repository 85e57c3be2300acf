/*
 * Parses /search.php query strings into a SearchRequest. Pairs are split on the raw text; p, cid,
 * k and enc are percent-decoded and trimmed; q is split for transfer searches before its names are
 * decoded and converted to UTF-8. Names already in UTF-8 pass as they are, other bytes are read as
 * GBK, and the first failure leaves its reason in error.
 */
#include "service/http/search_request.h"

#include <map>

#include "base/u16.h"
#include "service/pages/gbk.h"

namespace qs {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUtf8(const std::string& s) {
  // n counts the continuation bytes after a lead, and 9 marks a byte that cannot lead (0x80 to
  // 0xC1, or 0xF5 and up). For example, C3 A9 gives n 1, needs i+1 inside the string, checks that
  // A9 is 10xxxxxx, and moves i on by 2. A sequence running past the end fails.
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >> 4) == 0xE ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 9;
    if (n == 9 || i + n >= s.size()) return false;
    unsigned char c1 = n ? static_cast<unsigned char>(s[i + 1]) : 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 >= 0x90)) {
      return false;
    }
    for (size_t k = 1; k <= n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n + 1;
  }
  return true;
}

std::string TrimSpaces(const std::string& s) {
  // Only the space character is trimmed, not tabs.
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view raw, bool plusIsSpace) {
  std::string out;
  out.reserve(raw.size());
  // A '%' needs two hex digits after it, so "%4" at the end or "%G1" gives nothing. Decoded bytes
  // can be anything, %00 included; NameToUtf8 is what rejects control bytes.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      if (i + 2 >= raw.size()) return std::nullopt;
      int hi = HexValue(raw[i + 1]), lo = HexValue(raw[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> NameToUtf8(const std::string& bytes) {
  // Control bytes are rejected before either reading, so a GBK reading never sees them.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  if (IsUtf8(bytes)) return bytes;
  std::u16string text = DecodeGbk(bytes);
  // Any U+FFFD in the GBK reading rejects the whole name.
  if (text.find(u'\uFFFD') != std::u16string::npos) return std::nullopt;
  return qr::Utf8(text);
}

SearchRequest ParseSearchRequest(std::string_view rawQuery) {
  SearchRequest r;
  // The limit applies to the raw query, still escaped.
  if (rawQuery.size() > kMaxQueryBytes) {
    r.error = "query too long";
    return r;
  }
  std::map<std::string, std::string> raw;
  size_t pos = 0;
  while (pos <= rawQuery.size()) {
    size_t amp = rawQuery.find('&', pos);
    if (amp == std::string_view::npos) amp = rawQuery.size();
    std::string_view pair = rawQuery.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    std::string key(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    // emplace leaves an existing key alone, so the first value of a repeated key wins; pairs with
    // an empty key are dropped.
    if (!key.empty()) raw.emplace(key, value);
    pos = amp + 1;
  }
  auto plain = [&](const char* key, std::string* out) {
    auto it = raw.find(key);
    if (it == raw.end()) return true;
    auto v = PercentDecode(it->second, true);
    if (!v) return false;
    *out = TrimSpaces(*v);
    return true;
  };
  std::string enc;
  // Short-circuits, so keys after the first broken escape are not read.
  if (!plain("p", &r.p) || !plain("cid", &r.cid) || !plain("k", &r.k) || !plain("enc", &enc)) {
    r.error = "malformed escape";
    return r;
  }
  r.utf8Page = enc == "utf8" || enc == "utf-8" || enc == "UTF-8";
  // q stays escaped here so that the p2p split sees only a literal '+'. For example, q=A+B gives
  // start A and stop B, while q=A%2BB gives start A+B and an empty stop; for other k, A+B decodes
  // to A B.
  std::string q = raw.count("q") ? raw["q"] : std::string();
  std::string rawStart = q, rawStop;
  if (r.k == "p2p") {
    size_t plus = q.find('+');
    rawStart = q.substr(0, plus);
    rawStop = plus == std::string::npos ? std::string() : q.substr(plus + 1);
  }
  auto name = [&](const std::string& rawName, std::string* out) {
    auto bytes = PercentDecode(rawName, true);
    if (!bytes) {
      r.error = "malformed escape";
      return false;
    }
    // The limit applies to each name's decoded bytes, before any GBK conversion.
    if (bytes->size() > kMaxNameBytes) {
      r.error = "name too long";
      return false;
    }
    auto text = NameToUtf8(*bytes);
    if (!text) {
      r.error = "name is not text";
      return false;
    }
    *out = TrimSpaces(*text);
    return true;
  };
  // A failed start leaves stop unread; in either case the lambda has already set error.
  if (!name(rawStart, &r.start) || !name(rawStop, &r.stop)) return r;
  return r;
}

}  // namespace qs
