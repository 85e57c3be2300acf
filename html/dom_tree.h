// The reader's document tree: flat arrays of nodes and one buffer of text, so a large page costs
// a few bytes per node and no allocation per element.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "html/tags.h"

namespace qr::html {

inline constexpr uint32_t kNoNode = 0xFFFFFFFFu;
inline constexpr uint16_t kTextNode = 0xFFFF;
// Deeper elements are attached beside their parent, as browsers do, so the text of every
// element can be computed in time bounded by this depth times the page size.
inline constexpr uint16_t kMaxDepth = 512;

enum NodeFlag : uint8_t {  // at most six
  kHiddenAttr = 1,    // hidden attribute or display:none: not rendered
  kHiddenInput = 2,   // <input type=hidden>
  kAfterCell = 4,     // a cell with an earlier cell among its siblings (set by Document)
  kSvg = 8,           // an SVG element
  kMathMl = 16,       // a MathML element
};

struct Node {
  uint32_t parent = kNoNode;
  uint32_t first = kNoNode;  // first child; for text nodes the start in the text buffer
  uint32_t last = kNoNode;   // last child; for text nodes the end in the text buffer
  uint32_t next = kNoNode;
  uint32_t prev = kNoNode;
  uint16_t tag = kTextNode;
  // Packed so a node takes 24 bytes: depth never exceeds kMaxDepth + 1.
  uint16_t depth : 10 = 0;
  uint16_t flags : 6 = 0;  // NodeFlag bits
};
static_assert(sizeof(Node) == 24);

// Frees the buffers a finished document left for the next one on this thread (see DomTree()).
void DropSpareBuffers();

class DomTree {
 public:
  DomTree();
  ~DomTree();
  DomTree(DomTree&&) noexcept = default;
  DomTree& operator=(DomTree&&) noexcept = default;

  // Element id for a lower-case tag name; unknown names get an id of their own.
  uint16_t TagId(std::string_view lowerName);
  std::u16string_view TagName(uint16_t tag) const {
    return tag < kFirstOtherTag ? KnownTagName(tag) : OtherTagName(tag);
  }
  // Id of an SVG or MathML element: its name stays lower case, so a <td> there is no HTML TD.
  uint16_t ForeignTagId(std::string_view lowerName);

  // Appends an element under `parent` (or before `before` when given). Returns the node.
  uint32_t AddElement(uint32_t parent, uint16_t tag, uint8_t flags, uint32_t before = kNoNode);
  // Text [begin, end) of Chars() under `parent` (before `before` when given); joins the
  // neighbouring text node when the two are adjacent in the buffer.
  void AddText(uint32_t parent, uint32_t begin, uint32_t end, uint32_t before = kNoNode);
  void AddText(uint32_t parent, std::u16string_view text);

  void AddFlags(uint32_t node, uint8_t flags) { nodes_[node].flags |= flags; }
  // Takes an element out of its parent's children (its own subtree stays, unreachable).
  void Detach(uint32_t node);
  void Reserve(size_t nodes, size_t chars) {
    nodes_.reserve(nodes);
    chars_.reserve(chars);
  }

  std::u16string& Chars() { return chars_; }
  const std::u16string& Chars() const { return chars_; }
  const Node& At(uint32_t i) const { return nodes_[i]; }
  size_t Size() const { return nodes_.size(); }
  // Elements made, detached ones included: sizes the document's element list.
  size_t ElementCount() const { return elements_; }
  uint32_t Root() const { return 0; }  // the <html> element
  std::u16string_view Text(const Node& n) const {
    return std::u16string_view(chars_).substr(n.first, n.last - n.first);
  }

 private:
  void Link(uint32_t node, uint32_t parent, uint32_t before);
  std::u16string_view OtherTagName(uint16_t tag) const;

  std::vector<Node> nodes_;
  size_t elements_ = 1;
  std::u16string chars_;
  std::vector<std::u16string> otherNames_;
  std::unordered_map<std::string, uint16_t> otherIds_;
};

}  // namespace qr::html
