/*
 * Splits the page bytes into tokens, one per call: Next scans text up to a '<' that begins markup,
 * decodes it into the tree's character buffer and returns its range, and reads start tags, end
 * tags and doctypes into Token fields, passing over comments and bogus markup. All state is the
 * read position pos_, so each call continues where the last one stopped. The tree builder drives
 * it: after a raw-text element opens, RawText has to come before the next Next, or its content is
 * read as markup; after <plaintext>, Rest takes what is left. SetForeign changes how CDATA and NUL
 * are treated in the text that follows.
 */
#include "html/tokenizer.h"

#include <cstring>

#include "html/char_refs.h"
#include "html/tags.h"

namespace qr::html {
namespace {

// The five HTML white-space bytes; other control bytes are text.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Bytes that end a tag or attribute name (white space, '/', '>'; '=' too for attributes), in a
// table: the name loops run for every byte of every tag.
struct NameEnds {
  bool tag[256]{};
  bool attr[256]{};
  constexpr NameEnds() {
    for (unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>'}) tag[c] = attr[c] = true;
    // Only attribute names also end at '=': "<a href=x>" splits into name and value, while "<a=b>"
    // has the tag name "a=b".
    attr[static_cast<unsigned char>('=')] = true;
  }
};
constexpr NameEnds kNameEnds;
// The cast to unsigned char makes bytes above 127 index 128..255 rather than a negative slot.
bool EndsTagName(char c) { return kNameEnds.tag[static_cast<unsigned char>(c)]; }
bool EndsAttrName(char c) { return kNameEnds.attr[static_cast<unsigned char>(c)]; }
// Setting bit 5 folds 'A'..'Z' onto 'a'..'z', and no other byte lands in that range, so only ASCII
// letters pass.
bool IsAlpha(char c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only `s` is lowered, so `lower` must already be lower case: "HIDDEN" matches "hidden", never the
// reverse.
bool EqualsNoCase(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (Lower(s[i]) != lower[i]) return false;
  }
  return true;
}

// "display:none" anywhere in a style attribute, white space and case ignored.
bool StyleHides(std::string_view v) {
  // Every white-space byte is dropped before the search, so "Display : NONE" becomes
  // "display:none" and matches.
  std::string s;
  for (char c : v) {
    if (!IsSpace(c)) s.push_back(Lower(c));
  }
  return s.find("display:none") != std::string::npos;
}

// Where the markup starting at '<' ends: the '>' or the end of the bytes.
size_t SkipTo(std::string_view b, size_t from, char c) {
  // For example, b = "<!x>y", from 2 and c '>' give 4; with no such byte, everything left is
  // swallowed.
  size_t e = b.find(c, from);
  return e == std::string_view::npos ? b.size() : e + 1;
}

// Just past the "-->" (or "--!>") that ends a comment whose text starts at `from`.
size_t CommentEnd(std::string_view b, size_t from) {
  // k + 2 < size keeps the three-byte look in bounds; "--!>" needs a fourth byte, checked on its
  // own.
  for (size_t k = from; k + 2 < b.size(); ++k) {
    if (b[k] != '-' || b[k + 1] != '-') continue;
    if (b[k + 2] == '>') return k + 3;
    if (b[k + 2] == '!' && k + 3 < b.size() && b[k + 3] == '>') return k + 4;
  }
  return b.size();
}

// Whether `name` (lower case) starts at b[i], case ignored, followed by what ends a tag name.
bool NameAt(std::string_view b, size_t i, std::string_view name) {
  // A byte must follow the name, so "</script" at the very end of the bytes is not a match.
  if (i + name.size() >= b.size()) return false;
  for (size_t k = 0; k < name.size(); ++k) {
    if (Lower(b[i + k]) != name[k]) return false;
  }
  char d = b[i + name.size()];
  return IsSpace(d) || d == '/' || d == '>';
}

// Just past the '>' that ends a tag whose name ends before `i`; quoted attribute values may hold
// '>'. The end of the bytes when the tag never ends.
size_t TagEnd(std::string_view b, size_t i) {
  const size_t n = b.size();
  bool afterName = false;  // an attribute name was read, so '=' starts its value
  while (i < n) {
    char c = b[i];
    if (c == '>') return i + 1;
    // A '/' between attributes means no name is pending, so an '=' right after it is read as a
    // name byte.
    if (c == '/') {
      afterName = false;
    } else if (c == '=' && afterName) {
      ++i;
      while (i < n && IsSpace(b[i])) ++i;
      if (i < n && (b[i] == '"' || b[i] == '\'')) {
        i = SkipTo(b, i + 1, b[i]);
      } else {
        while (i < n && !IsSpace(b[i]) && b[i] != '>') ++i;
      }
      afterName = false;
      // The index already stands past the value, so the ++i below must not run.
      continue;
    } else if (!IsSpace(c)) {
      afterName = true;
    }
    ++i;
  }
  return n;
}

// Where the </script> that ends script text starting at `i` begins. Old pages hide
// document.write("<script ...></script>") inside <!-- -->: there the inner </script> ends the
// inner script only, as browsers read it (escaped and double-escaped script text).
size_t ScriptClose(std::string_view b, size_t i) {
  // Trace of "<!--<script>x</script>--></script>": "<!--" enters kEscaped, "<script" enters
  // kDoubleEscaped, the inner "</script" returns to kEscaped, "-->" returns to kData, and the last
  // "</script" is the answer.
  enum { kData, kEscaped, kDoubleEscaped } state = kData;
  const size_t n = b.size();
  int dashes = 0;  // '-' in a row; "-->" leaves the escaped states
  while (i < n) {
    if (state == kData) {
      const void* hit = std::memchr(b.data() + i, '<', n - i);
      if (!hit) return n;
      i = static_cast<size_t>(static_cast<const char*>(hit) - b.data());
      // The name must be followed by white space, '/' or '>': "</scripts>" does not end the
      // script.
      if (i + 1 < n && b[i + 1] == '/' && NameAt(b, i + 2, "script")) return i;
      if (b.substr(i + 1, 3) == "!--") {
        state = kEscaped;
        // Starting at two dashes lets "<!-->" close at once: its '>' follows the opener's own
        // dashes.
        dashes = 2;
        i += 4;
        continue;
      }
      ++i;
      continue;
    }
    char c = b[i];
    if (c == '-') {
      ++dashes;
      ++i;
      continue;
    }
    // The '>' of a "-->" also leaves kDoubleEscaped straight for kData.
    if (c == '>' && dashes >= 2) {
      state = kData;
      dashes = 0;
      ++i;
      continue;
    }
    dashes = 0;
    if (c == '<' && i + 1 < n) {
      bool endTag = b[i + 1] == '/' && NameAt(b, i + 2, "script");
      // In kEscaped a real end tag still ends the script; only kDoubleEscaped hides it.
      if (state == kEscaped && endTag) return i;
      if (state == kEscaped && NameAt(b, i + 1, "script")) {
        state = kDoubleEscaped;
        // Skips "<script" (7 bytes); the "</script" below is 8.
        i += 7;
        continue;
      }
      if (state == kDoubleEscaped && endTag) {
        state = kEscaped;
        i += 8;
        continue;
      }
    }
    ++i;
  }
  return n;
}

}  // namespace

// Appends bytes [begin, end) to the tree's buffer; `nul` is handed to the appender for NUL bytes,
// and with `refs` each '&' is first offered to ReadCharRef.
void Tokenizer::AppendText(size_t begin, size_t end, bool refs, char16_t nul) {
  std::u16string& out = tree_.Chars();
  if (!refs) {
    text_.Append(out, begin, end, nul);
    return;
  }
  size_t i = begin;
  while (i < end) {
    const void* hit = std::memchr(b_.data() + i, '&', end - i);
    size_t amp = hit ? static_cast<size_t>(static_cast<const char*>(hit) - b_.data()) : end;
    text_.Append(out, i, amp, nul);
    if (amp >= end) break;
    // The view is cut at `end`, so a reference cannot read past this text into the markup that
    // follows.
    size_t used = ReadCharRef(b_.substr(0, end), amp, false, out);
    // Nothing was recognised: the '&' stays literal and the scan resumes at the next byte.
    if (used == 0) {
      out.push_back(u'&');
      used = 1;
    }
    i = amp + used;
  }
}

Token Tokenizer::Next() {
  const size_t n = b_.size();
  // Comments and bogus markup `continue` here, so the caller only ever sees real tokens.
  for (;;) {
  Token t;
  if (pos_ >= n) return t;
  // Text up to the next '<' that starts markup.
  size_t textStart = pos_;
  size_t i = pos_;
  while (i < n) {
    const void* hit = std::memchr(b_.data() + i, '<', n - i);
    if (!hit) { i = n; break; }
    i = static_cast<size_t>(static_cast<const char*>(hit) - b_.data());
    char c = i + 1 < n ? b_[i + 1] : '\0';
    // "</" at the very end is text.
    if (IsAlpha(c) || (c == '/' && i + 2 < n) || c == '!' || c == '?') break;
    ++i;
  }
  if (i > textStart) {
    t.kind = Token::kText;
    t.begin = static_cast<uint32_t>(tree_.Chars().size());
    AppendText(textStart, i, true, nulShown_ ? u'\uFFFD' : 0);
    t.end = static_cast<uint32_t>(tree_.Chars().size());
    pos_ = i;
    // Text that left nothing in the buffer is not returned; the markup after it is read in the
    // same call.
    if (t.end > t.begin) return t;
    if (pos_ >= n) return Token{};
  }
  // Markup at pos_.
  char c = b_[pos_ + 1];
  if (IsAlpha(c)) {
    pos_ += 1;
    // A tag that never closes (no '>', or an unclosed quote) ends the page: the rest is dropped
    // and the end token returned.
    if (!ReadTag(t, false)) { pos_ = n; return Token{}; }
    return t;
  }
  if (c == '/') {
    char d = pos_ + 2 < n ? b_[pos_ + 2] : '\0';
    if (IsAlpha(d)) {
      pos_ += 2;
      if (!ReadTag(t, true)) { pos_ = n; return Token{}; }
      return t;
    }
    // "</>" is dropped whole; "</" followed by anything but a letter is a bogus comment up to the
    // next '>'.
    pos_ = d == '>' ? pos_ + 3 : SkipTo(b_, pos_ + 2, '>');
    continue;
  }
  if (c == '!') {
    std::string_view rest = b_.substr(pos_ + 2);
    if (rest.starts_with("--")) {
      size_t s = pos_ + 4;
      // s is just past "<!--", so "<!-->" and "<!--->" are complete empty comments.
      if (b_.substr(s).starts_with(">")) { pos_ = s + 1; continue; }
      if (b_.substr(s).starts_with("->")) { pos_ = s + 2; continue; }
      pos_ = CommentEnd(b_, s);
      continue;
    }
    // from = pos_ + 9 is past "<![CDATA["; an unclosed section runs to the end, and NUL there is
    // always U+FFFD.
    if (cdata_ && rest.starts_with("[CDATA[")) {
      size_t from = pos_ + 9;
      size_t close = b_.find("]]>", from);
      if (close == std::string_view::npos) close = n;
      t.kind = Token::kText;
      t.begin = static_cast<uint32_t>(tree_.Chars().size());
      AppendText(from, close, false, u'\uFFFD');
      t.end = static_cast<uint32_t>(tree_.Chars().size());
      pos_ = close == n ? n : close + 3;
      if (t.end > t.begin) return t;
      continue;
    }
    // "<!DOCTYPE" in any case; pos_ + 9 is past it, and the range handed on includes the closing
    // '>'.
    if (rest.size() >= 7 && EqualsNoCase(rest.substr(0, 7), "doctype")) {
      size_t end = SkipTo(b_, pos_ + 9, '>');
      ReadDoctype(t, pos_ + 9, end);
      pos_ = end;
      return t;
    }
  }
  pos_ = SkipTo(b_, pos_ + 2, '>');  // bogus comment: <!...>, <?...>
  }
}

// Only quirks is decided: a name other than html, for example "<!DOCTYPE svg>", asks for it; a
// name of html without PUBLIC never does.
void Tokenizer::ReadDoctype(Token& t, size_t begin, size_t end) {
  t.kind = Token::kDoctype;
  std::string d;
  for (size_t i = begin; i < end; ++i) d.push_back(Lower(b_[i]));
  size_t i = 0;
  while (i < d.size() && IsSpace(d[i])) ++i;
  size_t nameStart = i;
  while (i < d.size() && !IsSpace(d[i]) && d[i] != '>') ++i;
  if (d.substr(nameStart, i - nameStart) != "html") { t.quirks = true; return; }
  size_t pub = d.find("public", i);
  if (pub == std::string::npos) return;
  // Public and system identifiers: the quoted strings after PUBLIC.
  std::string ids[2];
  int found = 0;
  // Takes up to two strings quoted with either quote; a lone opening quote takes the rest, the
  // doctype's '>' included.
  for (size_t k = pub + 6; k < d.size() && found < 2; ++k) {
    if (d[k] != '"' && d[k] != '\'') continue;
    size_t close = d.find(d[k], k + 1);
    if (close == std::string::npos) close = d.size();
    ids[found++] = d.substr(k + 1, close - k - 1);
    k = close;
  }
  const std::string& id = ids[0];
  bool hasSystem = found == 2;
  for (std::string_view p : {"-//w3c//dtd html 3.2", "-//w3c//dtd html 4.0 transitional//",
                             "-//w3c//dtd html 4.0 frameset//", "-//ietf//dtd html", "-//w3o//dtd w3 html",
                             "-//w3c//dtd html 3", "-//netscape comm. corp.//dtd html//",
                             "-//microsoft//dtd internet explorer"}) {
    // Prefix match on the lowered public identifier.
    if (id.starts_with(p)) t.quirks = true;
  }
  // These two ask for quirks only when no system identifier follows them.
  if (!hasSystem && (id.starts_with("-//w3c//dtd html 4.01 transitional//") ||
                     id.starts_with("-//w3c//dtd html 4.01 frameset//"))) {
    t.quirks = true;
  }
}

// Reads from just past "<" or "</" to just past the tag's '>'; false when the bytes end first,
// with pos_ then left anywhere.
bool Tokenizer::ReadTag(Token& t, bool end) {
  const size_t n = b_.size();
  const size_t nameStart = pos_;
  // A name of up to eight bytes is lowered into a key as it is read: the known ones are found by
  // it without a copy of the name.
  uint64_t key = 0;
  for (; pos_ < n && !EndsTagName(b_[pos_]); ++pos_) {
    // "div" gives 'd' in byte 0, 'i' in byte 1, 'v' in byte 2; bytes past the eighth are left out,
    // and such names skip the lookup below.
    if (pos_ - nameStart < 8) key |= static_cast<uint64_t>(static_cast<unsigned char>(Lower(b_[pos_]))) << (8 * (pos_ - nameStart));
  }
  const size_t nameSize = pos_ - nameStart;
  t.kind = end ? Token::kEndTag : Token::kStartTag;
  t.tag = nameSize <= 8 ? LookupTagKey(key, nameSize) : static_cast<uint16_t>(kFirstOtherTag);
  if (t.tag == kFirstOtherTag) {
    // Other names: lowered on the stack, the rare long one in name_.
    char shortName[16];
    std::string_view name;
    // Unknown names of up to 16 bytes are lowered into the stack buffer; only longer ones use
    // name_.
    if (nameSize <= sizeof shortName) {
      for (size_t k = nameStart; k < pos_; ++k) shortName[k - nameStart] = Lower(b_[k]);
      name = std::string_view(shortName, nameSize);
    } else {
      name_.clear();
      for (size_t k = nameStart; k < pos_; ++k) name_.push_back(Lower(b_[k]));
      name = name_;
    }
    t.tag = tree_.TagId(name);
  }
  bool seenHidden = false, seenStyle = false, seenType = false;
  while (true) {
    bool slash = false;
    while (pos_ < n && (IsSpace(b_[pos_]) || b_[pos_] == '/')) slash = b_[pos_++] == '/';
    if (pos_ >= n) return false;
    if (b_[pos_] == '>') {
      ++pos_;
      // An end tag never counts as self-closing.
      t.selfClosing = slash && !end;
      return true;
    }
    // The first byte always joins the name, even '=': "<a =x>" has an attribute named "=x" with no
    // value.
    size_t nameStart = pos_++;
    while (pos_ < n && !EndsAttrName(b_[pos_])) ++pos_;
    std::string_view attr = b_.substr(nameStart, pos_ - nameStart);
    size_t k = pos_;
    while (k < n && IsSpace(b_[k])) ++k;
    std::string_view value;
    if (k < n && b_[k] == '=') {
      ++k;
      while (k < n && IsSpace(b_[k])) ++k;
      // An '=' at the end of the bytes, or an unclosed quote, abandons the tag just like a missing
      // '>'.
      if (k >= n) return false;
      if (b_[k] == '"' || b_[k] == '\'') {
        size_t close = b_.find(b_[k], k + 1);
        if (close == std::string_view::npos) return false;
        value = b_.substr(k + 1, close - k - 1);
        k = close + 1;
      } else {
        size_t s = k;
        while (k < n && !IsSpace(b_[k]) && b_[k] != '>') ++k;
        value = b_.substr(s, k - s);
      }
      pos_ = k;
    }
    // An end tag's attributes are read only to be skipped.
    if (end) continue;
    // The first of duplicate attributes counts.
    if (!seenHidden && EqualsNoCase(attr, "hidden")) {
      seenHidden = true;
      t.flags |= kHiddenAttr;
    } else if (!seenStyle && EqualsNoCase(attr, "style")) {
      seenStyle = true;
      if (StyleHides(value)) t.flags |= kHiddenAttr;
    } else if (!seenType && EqualsNoCase(attr, "type")) {
      seenType = true;
      if (t.tag == k_input && EqualsNoCase(value, "hidden")) t.flags |= kHiddenInput;
    }
  }
}

Token Tokenizer::RawText(uint16_t tag, bool escapable) {
  Token t;
  t.kind = Token::kText;
  std::u16string_view upper = tree_.TagName(tag);
  const size_t n = b_.size();
  size_t close = n, after = n;
  // "</script" is 8 bytes, so TagEnd starts after it to find the '>'.
  if (tag == k_script) {
    close = ScriptClose(b_, pos_);
    if (close < n) after = TagEnd(b_, close + 8);
  }
  // Other tags end at the first "</" plus their name in any case, followed by white space, '/',
  // '>' or the end of the bytes.
  for (size_t i = pos_; tag != k_script && i + 1 < n; ++i) {
    const void* hit = std::memchr(b_.data() + i, '<', n - i);
    if (!hit) break;
    i = static_cast<size_t>(static_cast<const char*>(hit) - b_.data());
    if (i + 2 + upper.size() > n || b_[i + 1] != '/') continue;
    bool same = true;
    // `& ~32` clears bit 5, upper-casing a letter byte to match the upper-case name: "</StYlE>"
    // ends a style.
    for (size_t k = 0; k < upper.size() && same; ++k) same = (b_[i + 2 + k] & ~32) == static_cast<char>(upper[k]);
    if (!same) continue;
    size_t e = i + 2 + upper.size();
    if (e < n && !IsSpace(b_[e]) && b_[e] != '/' && b_[e] != '>') continue;
    close = i;
    after = TagEnd(b_, e);
    break;
  }
  t.begin = static_cast<uint32_t>(tree_.Chars().size());
  AppendText(pos_, close, escapable, u'\uFFFD');
  t.end = static_cast<uint32_t>(tree_.Chars().size());
  // With no end tag found, close and after stay at the end: everything left is the element's text.
  pos_ = after;
  return t;
}

// No character references are decoded, and NUL is always U+FFFD.
Token Tokenizer::Rest() {
  Token t;
  t.kind = Token::kText;
  t.begin = static_cast<uint32_t>(tree_.Chars().size());
  AppendText(pos_, b_.size(), false, u'\uFFFD');
  t.end = static_cast<uint32_t>(tree_.Chars().size());
  pos_ = b_.size();
  return t;
}

}  // namespace qr::html
