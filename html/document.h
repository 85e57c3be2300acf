// A parsed HTML document: its rendered body text and its elements in document order, as the
// query browser's page needs them (query/document_page.h presents it to the extraction).
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "html/dom_tree.h"
#include "html/rendered_text.h"

namespace qr::html {

class Document {
 public:
  Document(DomTree tree, Charset charset);

  // Rendered text of the body, lines joined by CR LF.
  std::u16string BodyText() const;
  size_t ElementCount() const { return elements_.size(); }
  // Upper case for HTML elements ("TH", "TD").
  std::u16string_view TagName(size_t index) const {
    return index < elements_.size() ? tree_.TagName(tree_.At(elements_[index]).tag) : std::u16string_view();
  }
  // Computed on each call, in time proportional to the element's content; an element inside the
  // one asked for last is copied from that one's text instead (a table in a cell: the cell's text
  // holds every inner cell's), so asking in document order renders nested content once. The
  // copy kept for that makes these calls unsafe on two threads at once.
  std::u16string InnerText(size_t index) const;
  void AppendInnerText(size_t index, std::u16string& out) const;

  Charset DocumentCharset() const { return charset_; }
  const DomTree& Tree() const { return tree_; }

 private:
  DomTree tree_;
  Charset charset_;
  std::vector<uint32_t> elements_;  // every element in document order
  std::vector<RenderContext> contexts_;  // of each element, by the same index
  uint32_t body_ = kNoNode;
  // The last rendering that entered other elements, and where each one's text lies in it.
  bool AppendFromLast(uint32_t node, size_t index, std::u16string& out) const;
  mutable std::u16string lastText_;
  mutable std::vector<InnerSpan> lastSpans_, newSpans_;
  mutable size_t lastRoot_ = 0, lastEnd_ = 0;  // its index, and the index after the elements inside it
  mutable size_t lastBase_ = 0;    // where lastText_ started in its output (the spans count from there)
  mutable size_t lastCursor_ = 0;  // the next span to look at: callers go in document order
};

// Reads a page from its bytes and the HTTP Content-Type value (may be empty). Never fails:
// undecodable bytes become U+FFFD and broken markup is repaired as browsers do.
std::unique_ptr<Document> ParseDocument(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder);

}  // namespace qr::html
