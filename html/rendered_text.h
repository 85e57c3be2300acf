// The text a browser's innerText gives for an element of the tree.
#pragma once
#include <cstdint>
#include <string>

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

}  // namespace qr::html
