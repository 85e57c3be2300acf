/*
 * Builds a reader document from gumbo's parse of a UTF-8 page. GumboDocument parses, and Copy
 * walks gumbo's tree with an explicit stack. Copy adds text nodes and elements to a DomTree under
 * matching parents, with each element's lowercase tag id and a hidden flag. The gumbo output is
 * then freed, and the tree is wrapped as a UTF-8 document.
 */
#include "gumbo_document.h"

#include <cctype>
#include <string>
#include <vector>

#include "base/u16.h"
#include "html/tags.h"

namespace qr::testing {
namespace {

bool HiddenByAttributes(const GumboElement& e) {
  // The hidden attribute counts whatever its value. The style check drops all whitespace and
  // lowercases first, so "Display : NONE" matches, even inside a longer declaration.
  if (gumbo_get_attribute(&e.attributes, "hidden")) return true;
  if (const GumboAttribute* s = gumbo_get_attribute(&e.attributes, "style")) {
    std::string v;
    for (const char* p = s->value; *p; ++p) {
      if (!std::isspace(static_cast<unsigned char>(*p))) v.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
    }
    return v.find("display:none") != std::string::npos;
  }
  return false;
}

std::string TagName(const GumboElement& e) {
  // An unknown tag's source text is trimmed to its name and lowercased, so <Foo-Bar x> gives
  // "foo-bar".
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data, piece.length);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void Copy(const GumboNode* from, uint32_t to, html::DomTree& tree) {
  // Iterative: gumbo trees of generated pages can be deep.
  struct Item {
    const GumboNode* node;
    uint32_t parent;
  };
  std::vector<Item> todo;
  const GumboVector& kids = from->v.element.children;
  // Children are pushed last first, so the stack pops them in source order. The root itself is not
  // copied: its children go under `to`.
  for (unsigned i = kids.length; i-- > 0;) todo.push_back({static_cast<const GumboNode*>(kids.data[i]), to});
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    const GumboNode* n = it.node;
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
      tree.AddText(it.parent, U16(n->v.text.text));
      continue;
    }
    // Comments and other node kinds are dropped. A template is copied as an element.
    if (n->type != GUMBO_NODE_ELEMENT && n->type != GUMBO_NODE_TEMPLATE) continue;
    const GumboElement& e = n->v.element;
    uint8_t flags = HiddenByAttributes(e) ? html::kHiddenAttr : 0;
    uint32_t id = tree.AddElement(it.parent, tree.TagId(TagName(e)), flags);
    for (unsigned i = e.children.length; i-- > 0;) todo.push_back({static_cast<const GumboNode*>(e.children.data[i]), id});
  }
}

}  // namespace

std::unique_ptr<html::Document> GumboDocument(std::string_view utf8, const GumboOptions& options) {
  GumboOutput* out = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  html::DomTree tree;
  Copy(out->root, tree.Root(), tree);
  // The output is freed only after Copy has read every node.
  gumbo_destroy_output(&options, out);
  return std::make_unique<html::Document>(std::move(tree), Charset::Utf8);
}

}  // namespace qr::testing
