// Builds the tree from tokens by HTML's parsing rules where they decide which element holds a
// text: implied end tags, tables (with text before a table's rows moved in front of it), lists,
// paragraphs, selects, SVG and MathML content, templates, framesets. Formatting elements are not
// re-opened after a misnested end tag; that changes no text. Scope tests are O(1), so deep or
// long pages stay linear.
#pragma once
#include <string_view>

#include "html/byte_text.h"
#include "html/dom_tree.h"

namespace qr::html {

// Parses ASCII-compatible bytes (text decoded through `text`) into `tree`.
void BuildTree(std::string_view bytes, ByteText& text, DomTree& tree);

}  // namespace qr::html
