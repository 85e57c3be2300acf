#include "html/document.h"

#include "base/u16.h"
#include "html/byte_text.h"
#include "html/charset.h"
#include "html/rendered_text.h"
#include "html/tags.h"
#include "html/tree_builder.h"

namespace qr::html {

Document::Document(DomTree tree, Charset charset) : tree_(std::move(tree)), charset_(charset) {
  // Pre-order walk: the order of document.all.
  uint32_t n = tree_.Root();
  while (n != kNoNode) {
    const Node& node = tree_.At(n);
    if (node.tag != kTextNode) {
      elements_.push_back(n);
      if (body_ == kNoNode && node.tag == k_body && node.parent == tree_.Root()) body_ = n;
      bool cellSeen = false;
      for (uint32_t c = node.first; c != kNoNode; c = tree_.At(c).next) {
        if (tree_.At(c).tag == kTextNode || !Has(tree_.At(c).tag, kCell)) continue;
        if (cellSeen) tree_.AddFlags(c, kAfterCell);
        cellSeen = true;
      }
      // A template's contents do not belong to the page.
      if (node.first != kNoNode && node.tag != k_template) { n = node.first; continue; }
    }
    while (n != kNoNode && tree_.At(n).next == kNoNode) n = tree_.At(n).parent;
    if (n != kNoNode) n = tree_.At(n).next;
  }
}

std::u16string Document::BodyText() const {
  return body_ == kNoNode ? std::u16string() : RenderedText(tree_, body_);
}

std::u16string_view Document::TagName(size_t index) const {
  return index < elements_.size() ? tree_.TagName(tree_.At(elements_[index]).tag) : std::u16string_view();
}

std::u16string Document::InnerText(size_t index) const {
  return index < elements_.size() ? RenderedText(tree_, elements_[index]) : std::u16string();
}

std::unique_ptr<Document> ParseDocument(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder) {
  CharsetChoice choice = DetectCharset(bytes, contentType);
  bytes.remove_prefix(choice.bomLength);
  DomTree tree;
  tree.Reserve(bytes.size() / 24, bytes.size() / 4);
  if (choice.charset == Charset::Utf16LE || choice.charset == Charset::Utf16BE) {
    // Not ASCII-compatible: read it as the UTF-8 of its text.
    std::string utf8 = Utf8(decoder.Decode(choice.charset, bytes));
    ByteText text(utf8, Charset::Utf8, decoder);
    BuildTree(utf8, text, tree);
  } else {
    ByteText text(bytes, choice.charset, decoder);
    BuildTree(bytes, text, tree);
  }
  tree.Chars().shrink_to_fit();
  return std::make_unique<Document>(std::move(tree), choice.charset);
}

}  // namespace qr::html
