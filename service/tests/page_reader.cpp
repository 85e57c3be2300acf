#include "page_reader.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"

namespace qs_test {
namespace {

bool IsBlock(GumboTag t) {
  switch (t) {
    case GUMBO_TAG_P: case GUMBO_TAG_DIV: case GUMBO_TAG_TABLE: case GUMBO_TAG_TR: case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3: case GUMBO_TAG_H4: case GUMBO_TAG_UL:
    case GUMBO_TAG_OL: case GUMBO_TAG_LI: case GUMBO_TAG_CENTER: case GUMBO_TAG_BODY: case GUMBO_TAG_HR:
    case GUMBO_TAG_CAPTION: case GUMBO_TAG_TBODY: case GUMBO_TAG_THEAD:
      return true;
    default:
      return false;
  }
}

class TextWriter {
 public:
  void Text(std::string_view s) {
    for (char c : s) {
      if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
        space_ = true;
        continue;
      }
      if (breakPending_ && !out_.empty()) out_ += "\r\n";
      else if (space_ && !AtLineStart()) out_ += ' ';
      breakPending_ = space_ = false;
      out_.push_back(c);
    }
  }
  void Block() {
    breakPending_ = !out_.empty();
    space_ = false;
  }
  void LineBreak() {
    if (breakPending_ && !out_.empty()) out_ += "\r\n";
    out_ += "\r\n";
    breakPending_ = space_ = false;
  }
  void Tab() {
    if (!AtLineStart()) out_ += '\t';
    space_ = false;
  }
  std::string Take() {
    while (!out_.empty() && (out_.back() == '\n' || out_.back() == '\r')) out_.pop_back();
    return out_;
  }

 private:
  bool AtLineStart() const { return out_.empty() || out_.back() == '\n' || out_.back() == '\t'; }
  std::string out_;
  bool breakPending_ = false, space_ = false;
};

void Render(const GumboNode* n, TextWriter& w) {
  if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
    w.Text(n->v.text.text);
    return;
  }
  if (n->type != GUMBO_NODE_ELEMENT) return;
  GumboTag t = n->v.element.tag;
  if (t == GUMBO_TAG_SCRIPT || t == GUMBO_TAG_STYLE || t == GUMBO_TAG_HEAD || t == GUMBO_TAG_TITLE) return;
  if (t == GUMBO_TAG_BR) {
    w.LineBreak();
    return;
  }
  if (t == GUMBO_TAG_TD || t == GUMBO_TAG_TH) {
    const GumboNode* p = n->parent;
    if (p && n->index_within_parent > 0) w.Tab();
  }
  if (IsBlock(t)) w.Block();
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) Render(static_cast<const GumboNode*>(kids.data[i]), w);
  if (IsBlock(t)) w.Block();
}

std::u16string RenderedText(const GumboNode* n) {
  TextWriter w;
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) Render(static_cast<const GumboNode*>(kids.data[i]), w);
  return qr::U16(w.Take());
}

void Collect(const GumboNode* n, std::vector<qr::PlainPage::Element>& out, const GumboNode** body) {
  if (n->type != GUMBO_NODE_ELEMENT) return;
  std::string name = gumbo_normalized_tagname(n->v.element.tag);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  out.push_back({qr::U16(name), RenderedText(n)});
  if (n->v.element.tag == GUMBO_TAG_BODY) *body = n;
  const GumboVector& kids = n->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) Collect(static_cast<const GumboNode*>(kids.data[i]), out, body);
}

}  // namespace

std::unique_ptr<qr::PlainPage> ReadPage(const std::string& bytes, const std::string& contentType) {
  std::string lower = contentType;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const bool gb = lower.find("gb") != std::string::npos;
  const std::string utf8 = gb ? qr::Utf8(qr::DecodeGbk(bytes)) : bytes;
  GumboOutput* doc = gumbo_parse_with_options(&kGumboDefaultOptions, utf8.data(), utf8.size());
  std::vector<qr::PlainPage::Element> elements;
  const GumboNode* body = nullptr;
  Collect(doc->root, elements, &body);
  std::u16string bodyText = body ? RenderedText(body) : std::u16string();
  gumbo_destroy_output(&kGumboDefaultOptions, doc);
  return std::make_unique<qr::PlainPage>(std::move(bodyText), std::move(elements));
}

}  // namespace qs_test
