#include "html/document.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/u16.h"
#include "html/byte_text.h"
#include "html/charset.h"
#include "html/rendered_text.h"
#include "html/tags.h"
#include "html/tree_builder.h"

namespace qr::html {
namespace {

// Number of '<' bytes. Nodes are elements (a '<' each, at most) and the texts between them; on
// real pages 1.5 per '<' covers both, so the node array is allocated once (growing it copies
// megabytes and touches fresh memory twice). Counted in blocks whose count fits a byte, a loop
// the compiler vectorizes.
size_t CountTagOpeners(std::string_view bytes) {
  constexpr size_t kBlock = 128;
  const char* const p = bytes.data();
  size_t count = 0, i = 0;
  for (; i + kBlock <= bytes.size(); i += kBlock) {
    uint8_t block = 0;
    for (size_t k = 0; k < kBlock; ++k) block = static_cast<uint8_t>(block + (p[i + k] == '<'));
    count += block;
  }
  for (; i < bytes.size(); ++i) count += p[i] == '<';
  return count;
}

}  // namespace

Document::Document(DomTree tree, Charset charset) : tree_(std::move(tree)), charset_(charset) {
  // Pre-order walk: the order of document.all. The walk meets a parent before its children, so
  // what an element inherits sits in a slot per depth: its render context (rendering an element
  // then never climbs its ancestors) and whether a cell came earlier among its siblings.
  elements_.reserve(tree_.ElementCount());
  contexts_.reserve(tree_.ElementCount());
  std::array<RenderContext, kMaxDepth + 2> contextAt{};
  std::array<bool, kMaxDepth + 2> cellSeenAt{};
  uint32_t n = tree_.Root();
  while (n != kNoNode) {
    const Node& node = tree_.At(n);
    if (node.tag != kTextNode) {
      const size_t d = node.depth;
      RenderContext c = d == 0 ? RenderContext{} : contextAt[d - 1];
      c.notRendered = c.notRendered || (node.flags & kHiddenAttr) != 0 || Has(node.tag, kNotRendered);
      c.preformatted = c.preformatted || Has(node.tag, kPreformatted);
      contextAt[d] = c;
      if (Has(node.tag, kCell)) {
        if (cellSeenAt[d]) tree_.AddFlags(n, kAfterCell);
        cellSeenAt[d] = true;
      }
      elements_.push_back(n);
      contexts_.push_back(c);
      if (body_ == kNoNode && node.tag == k_body && node.parent == tree_.Root()) body_ = n;
      // A template's contents do not belong to the page.
      if (node.first != kNoNode && node.tag != k_template) {
        cellSeenAt[d + 1] = false;
        n = node.first;
        continue;
      }
    }
    while (n != kNoNode && tree_.At(n).next == kNoNode) n = tree_.At(n).parent;
    if (n != kNoNode) n = tree_.At(n).next;
  }
}

std::u16string Document::BodyText() const {
  return body_ == kNoNode ? std::u16string() : RenderedText(tree_, body_);
}

void Document::AppendInnerText(size_t index, std::u16string& out) const {
  if (index >= elements_.size()) return;
  const uint32_t node = elements_[index];
  if (AppendFromLast(node, index, out)) return;
  if (contexts_[index].notRendered) return AppendRenderedText(tree_, node, contexts_[index], out);
  const size_t at = out.size();
  newSpans_.clear();
  AppendRenderedText(tree_, node, contexts_[index], out, newSpans_);
  // Kept only when something inside can be asked for next; an element without any keeps the last.
  if (newSpans_.empty()) return;
  lastSpans_.swap(newSpans_);
  lastText_.assign(out, at);
  lastRoot_ = index;
  // Elements are in pre-order: those inside it follow it, deeper than it, up to the first that is not.
  const uint32_t depth = tree_.At(node).depth;
  lastEnd_ = index + 1;
  while (lastEnd_ < elements_.size() && tree_.At(elements_[lastEnd_]).depth > depth) ++lastEnd_;
  lastBase_ = at;
  lastCursor_ = 0;
}

bool Document::AppendFromLast(uint32_t node, size_t index, std::u16string& out) const {
  // Only a rendered element strictly inside the last one was entered by its rendering.
  if (index <= lastRoot_ || index >= lastEnd_ || contexts_[index].notRendered) return false;
  for (size_t k = lastCursor_; k < lastSpans_.size(); ++k) {
    const InnerSpan& s = lastSpans_[k];
    if (s.node != node) continue;
    for (uint32_t b = 0; b < s.breaks; ++b) out.append(u"\r\n");
    out.append(lastText_, s.first - lastBase_, s.end - s.first);
    lastCursor_ = k + 1;
    return true;
  }
  return false;
}

std::u16string Document::InnerText(size_t index) const {
  std::u16string out;
  AppendInnerText(index, out);
  return out;
}

std::unique_ptr<Document> ParseDocument(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder) {
  CharsetChoice choice = DetectCharset(bytes, contentType);
  bytes.remove_prefix(choice.bomLength);
  DomTree tree;
  // At most one node per eight bytes up front: real pages need about one per eleven, and a page
  // of nothing but '<' (all text) must not reserve gigabytes.
  const size_t openers = CountTagOpeners(bytes);
  tree.Reserve(std::min(openers + openers / 2, bytes.size() / 8) + 16, bytes.size() / 4);
  if (choice.charset == Charset::Utf16LE || choice.charset == Charset::Utf16BE) {
    // Not ASCII-compatible: read it as the UTF-8 of its text.
    std::string utf8 = Utf8(decoder.Decode(choice.charset, bytes));
    ByteText text(utf8, Charset::Utf8);
    BuildTree(utf8, text, tree);
  } else {
    ByteText text(bytes, choice.charset);
    BuildTree(bytes, text, tree);
  }
  return std::make_unique<Document>(std::move(tree), choice.charset);
}

}  // namespace qr::html
