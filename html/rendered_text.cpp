#include "html/rendered_text.h"

#include <cstring>

#include "html/tags.h"

namespace qr::html {
namespace {

bool IsCollapsible(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'\f'; }

// End of the run from `i` with no collapsible white space. Every such character is below U+0021,
// so four units at a time are passed over while none of them is.
size_t RunEnd(std::u16string_view s, size_t i) {
  constexpr uint64_t kLanes = 0x0001000100010001ull, kHigh = 0x8000800080008000ull;
  while (i + 4 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (((w - kLanes * 0x21) & ~w & kHigh) != 0) break;  // some unit below U+0021
    i += 4;
  }
  while (i < s.size() && !IsCollapsible(s[i])) ++i;
  return i;
}

bool NotRendered(const Node& n) { return (n.flags & kHiddenAttr) != 0 || Has(n.tag, kNotRendered); }

// Collects text and line-break requests; blocks ask for "at least one break here", which
// neighbouring blocks share, while <br> adds a break of its own.
// kSpans: also notes where each entered element's own text lies (a separate instantiation, so the
// plain rendering keeps its loop as it was).
template <bool kSpans>
class TextSink {
 public:
  TextSink(std::u16string& out, std::vector<InnerSpan>* spans) : out_(out), start_(out.size()), spans_(spans) {}

  void Text(std::u16string_view s, bool pre) {
    size_t i = 0;
    while (i < s.size()) {
      const char16_t c = s[i];
      if (pre ? c == u'\n' : IsCollapsible(c)) {
        if (pre) LineBreak();
        else if (!lineStart_ || wanted_ == 0) space_ = !lineStart_;
        ++i;
        continue;
      }
      // A run of characters that render as they are: pending breaks and space once, then the run.
      size_t end = i + 1;
      if (pre) {
        while (end < s.size() && s[end] != u'\n') ++end;
      } else {
        end = RunEnd(s, end);
      }
      Put(c);
      out_.append(s.data() + i + 1, end - i - 1);
      i = end;
    }
  }
  void RequireBreak() {
    space_ = false;
    if (out_.size() > start_ || literal_ > 0) wanted_ = 1;
    lineStart_ = true;
    // An element with nothing written yet sees its own start: nothing before it counts.
    if constexpr (kSpans) {
      for (uint32_t k = top_; k != kNoNode && k >= firstPending_; k = (*spans_)[k].up) {
        if ((*spans_)[k].breaks > 0) (*spans_)[k].wanted = 1;
      }
    }
  }
  void LineBreak() {
    literal_ += wanted_ + 1;
    wanted_ = 0;
    space_ = false;
    lineStart_ = true;
    if constexpr (kSpans) {
      for (uint32_t k = top_; k != kNoNode && k >= firstPending_; k = (*spans_)[k].up) {
        InnerSpan& s = (*spans_)[k];
        s.breaks += s.wanted + 1;
        s.wanted = 0;
      }
    }
  }
  void Tab() {
    Put(u'\t');
    lineStart_ = true;
  }
  // An element's content starts or ends (only when spans are kept).
  void Enter(uint32_t node) {
    spans_->push_back({node, top_, 0, 0, kNoText, 0});
    top_ = static_cast<uint32_t>(spans_->size() - 1);
  }
  void Leave() {
    InnerSpan& s = (*spans_)[top_];
    s.end = out_.size();
    if (s.first == kNoText) {
      s.first = s.end;
      s.breaks = 0;
    }
    top_ = s.up;
  }

 private:
  void Put(char16_t c) {
    int breaks = literal_ + wanted_;
    for (int i = 0; i < breaks; ++i) {
      out_.push_back(u'\r');
      out_.push_back(u'\n');
    }
    if (breaks == 0 && space_ && c != u'\t') out_.push_back(u' ');
    literal_ = wanted_ = 0;
    space_ = false;
    lineStart_ = false;
    if (kSpans && firstPending_ < spans_->size()) {
      // The first character of every open element entered since the last one: from here on the
      // text is the same as its own rendering's.
      for (uint32_t k = top_; k != kNoNode && k >= firstPending_; k = (*spans_)[k].up) {
        InnerSpan& s = (*spans_)[k];
        s.breaks += s.wanted;
        s.first = out_.size();
      }
      firstPending_ = spans_->size();
    }
    out_.push_back(c);
  }

  std::u16string& out_;
  const size_t start_;  // what was in `out_` before
  std::vector<InnerSpan>* const spans_;  // null when not kept
  uint32_t top_ = kNoNode;  // span of the innermost open element
  size_t firstPending_ = 0;  // spans from here on have had no character yet
  int literal_ = 0;  // <br> breaks not written yet
  int wanted_ = 0;   // 1 when a block boundary asks for a break
  bool space_ = false;
  bool lineStart_ = true;
};

void AppendTextContent(const DomTree& tree, uint32_t element, std::u16string& out) {
  uint32_t n = tree.At(element).first;
  while (n != kNoNode && n != element) {
    const Node& node = tree.At(n);
    if (node.tag == kTextNode) out.append(tree.Text(node));
    if (node.tag != kTextNode && node.first != kNoNode) { n = node.first; continue; }
    while (n != element && tree.At(n).next == kNoNode) n = tree.At(n).parent;
    if (n != element) n = tree.At(n).next;
  }
}

template <bool kSpans>
void AppendRendered(const DomTree& tree, uint32_t element, RenderContext context, std::u16string& out,
                    std::vector<InnerSpan>* spans) {
  if (context.notRendered) return AppendTextContent(tree, element, out);
  int pre = context.preformatted ? 1 : 0;  // only "inside some" matters
  TextSink<kSpans> sink(out, spans);
  // Walk the subtree through the parent links: no stack to allocate.
  uint32_t n = tree.At(element).first;
  while (n != kNoNode) {
    const Node& node = tree.At(n);
    bool enter = false;
    if (node.tag == kTextNode) {
      sink.Text(tree.Text(node), pre > 0);
    } else if (node.tag == k_br) {
      sink.LineBreak();
    } else if (!NotRendered(node)) {
      const uint32_t f = TagFlags(node.tag);
      if (node.flags & kAfterCell) sink.Tab();
      if (f & kBlock) sink.RequireBreak();
      if (f & kPreformatted) ++pre;
      if constexpr (kSpans) sink.Enter(n);
      enter = true;
    }
    if (enter && node.first != kNoNode) {
      n = node.first;
      continue;
    }
    // Leave every element whose content is finished, then go on with the next sibling.
    uint32_t at = n;
    bool open = enter;  // an entered element without children is left at once
    while (true) {
      const Node& cur = tree.At(at);
      if (open) {
        if constexpr (kSpans) sink.Leave();
        const uint32_t f = TagFlags(cur.tag);
        if (f & kBlock) sink.RequireBreak();
        if (f & kPreformatted) --pre;
      }
      if (cur.next != kNoNode) { n = cur.next; break; }
      at = cur.parent;
      if (at == element || at == kNoNode) { n = kNoNode; break; }
      open = true;
    }
  }
}

}  // namespace

std::u16string RenderedText(const DomTree& tree, uint32_t element) {
  std::u16string out;
  // Sized once for the body's text (a large page's would otherwise be copied a dozen times);
  // an element's share of it is usually far smaller.
  if (tree.At(element).parent == tree.Root()) {
    out.reserve(tree.Chars().size() + tree.Chars().size() / 8);
  }
  AppendRenderedText(tree, element, out);
  return out;
}

RenderContext ContextOf(const DomTree& tree, uint32_t element) {
  RenderContext c;
  for (uint32_t a = element; a != kNoNode; a = tree.At(a).parent) {
    c.notRendered = c.notRendered || NotRendered(tree.At(a));
    c.preformatted = c.preformatted || Has(tree.At(a).tag, kPreformatted);
  }
  return c;
}

void AppendRenderedText(const DomTree& tree, uint32_t element, std::u16string& out) {
  AppendRenderedText(tree, element, ContextOf(tree, element), out);
}

void AppendRenderedText(const DomTree& tree, uint32_t element, RenderContext context, std::u16string& out) {
  AppendRendered<false>(tree, element, context, out, nullptr);
}

void AppendRenderedText(const DomTree& tree, uint32_t element, RenderContext context, std::u16string& out,
                        std::vector<InnerSpan>& spans) {
  AppendRendered<true>(tree, element, context, out, &spans);
}

}  // namespace qr::html
