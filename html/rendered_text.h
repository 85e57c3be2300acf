// The text a browser's innerText gives for an element of the tree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "html/dom_tree.h"

namespace qr::html {

// Rendered text of the element's content: hidden elements left out, blocks and rows on lines
// of their own, <br> a line break, cells of a row separated by a tab, runs of white space one
// space, lines joined by CR LF, no line break at the start or end. An element that is not
// rendered itself gives its plain text content instead, as browsers do.
std::u16string RenderedText(const DomTree& tree, uint32_t element);
// The same text appended to `out` (whose earlier content it does not look at).
void AppendRenderedText(const DomTree& tree, uint32_t element, std::u16string& out);

// What an element's ancestors (and the element itself) decide about its text.
struct RenderContext {
  bool notRendered = false;  // it or an ancestor renders nothing: its text is plain content
  bool preformatted = false; // it or an ancestor keeps white space
};
RenderContext ContextOf(const DomTree& tree, uint32_t element);
// With the context known (a document computes it once for every element).
void AppendRenderedText(const DomTree& tree, uint32_t element, RenderContext context, std::u16string& out);

// Where the rendered text of an element met inside another's rendering lies in that rendering:
// its own text is `breaks` line breaks followed by out[first, end). Only the start differs from
// rendering it alone: breaks pending before its first character are counted from its own start.
struct InnerSpan {
  uint32_t node;
  uint32_t up;       // the span of the element around it still open while rendering; kNoNode at the top
  uint32_t breaks;   // before the first character: the <br> breaks seen so far, then all of them
  uint32_t wanted;   // a block boundary after a <br>, before the first character
  size_t first;      // kNoText until a character is written inside it
  size_t end;
};
inline constexpr size_t kNoText = static_cast<size_t>(-1);
// Renders as above, and adds a span for every element entered below `element`, in document order
// (elements that are not rendered are not entered, so they and their content get none).
void AppendRenderedText(const DomTree& tree, uint32_t element, RenderContext context, std::u16string& out,
                        std::vector<InnerSpan>& spans);

}  // namespace qr::html
