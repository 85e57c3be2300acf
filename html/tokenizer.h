// Splits page bytes into tags and text. Text goes straight into the tree's buffer, decoded; of
// attributes only what rendering needs is kept (hidden, display:none, input type=hidden).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "html/byte_text.h"
#include "html/dom_tree.h"

namespace qr::html {

struct Token {
  enum Kind { kStartTag, kEndTag, kText, kDoctype, kEof };
  Kind kind = kEof;
  uint16_t tag = 0;
  uint8_t flags = 0;     // NodeFlag bits of a start tag
  bool quirks = false;   // a doctype that asks for quirks mode
  bool selfClosing = false;  // a start tag ending in "/>"
  uint32_t begin = 0;    // text: range in the tree's buffer
  uint32_t end = 0;
};

class Tokenizer {
 public:
  Tokenizer(std::string_view bytes, ByteText& text, DomTree& tree) : b_(bytes), text_(text), tree_(tree) {}

  Token Next();
  // Inside SVG or MathML: <![CDATA[...]]> is text there; `nulShown`: NUL in text is U+FFFD.
  void SetForeign(bool cdata, bool nulShown) {
    cdata_ = cdata;
    nulShown_ = nulShown;
  }
  // Content of a raw-text element just opened, up to and including its end tag; returns the
  // range of its text in the tree's buffer. Escapable ones have their references decoded.
  Token RawText(uint16_t tag, bool escapable);
  // After <plaintext>: everything left is text.
  Token Rest();

 private:
  void AppendText(size_t begin, size_t end, bool refs, char16_t nul);
  bool ReadTag(Token& t, bool end);
  void ReadDoctype(Token& t, size_t begin, size_t end);

  std::string_view b_;
  size_t pos_ = 0;
  ByteText& text_;
  DomTree& tree_;
  std::string name_;
  bool cdata_ = false;
  bool nulShown_ = false;
};

}  // namespace qr::html
