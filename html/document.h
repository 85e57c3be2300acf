// The query browser's page: a parsed HTML document as the result extraction reads it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "html/dom_tree.h"
#include "query/page.h"

namespace qr::html {

class Document : public Page {
 public:
  Document(DomTree tree, Charset charset);

  std::u16string BodyText() const override;
  size_t ElementCount() const override { return elements_.size(); }
  std::u16string_view TagName(size_t index) const override;
  // Computed on each call, in time proportional to the element's content.
  std::u16string InnerText(size_t index) const override;

  Charset DocumentCharset() const { return charset_; }
  const DomTree& Tree() const { return tree_; }

 private:
  DomTree tree_;
  Charset charset_;
  std::vector<uint32_t> elements_;  // every element in document order
  uint32_t body_ = kNoNode;
};

// Reads a page from its bytes and the HTTP Content-Type value (may be empty). Never fails:
// undecodable bytes become U+FFFD and broken markup is repaired as browsers do.
std::unique_ptr<Document> ParseDocument(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder);

}  // namespace qr::html
