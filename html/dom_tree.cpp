/*
 * Holds a DOM as one vector of nodes linked by index (parent, first, last, prev, next), with text
 * nodes storing a range of one shared UTF-16 buffer in first and last. The constructor creates
 * node 0 as the html root. Elements and texts are appended and linked in, Detach unlinks a node,
 * and tag names outside the known table get ids counted up from kFirstOtherTag. When a tree is
 * destroyed its buffers are kept per thread, and the next tree built on that thread reuses them.
 */
#include "html/dom_tree.h"

#include "html/tags.h"

namespace qr::html {
namespace {

// The node and text buffers of a finished document, kept for the next one on the same thread
// when they are small (a result page is tens of kilobytes): first touches of fresh memory are a
// large share of reading a page, and a tray program reads one page after another.
struct SpareBuffers {
  std::vector<Node> nodes;
  std::u16string chars;
};
thread_local SpareBuffers t_spare;
// Only buffers totalling at most 1 MiB are kept.
constexpr size_t kSpareBytes = 1 << 20;

size_t BufferBytes(const std::vector<Node>& nodes, const std::u16string& chars) {
  return nodes.capacity() * sizeof(Node) + chars.capacity() * sizeof(char16_t);
}

}  // namespace

void DropSpareBuffers() { t_spare = SpareBuffers(); }

DomTree::DomTree() {
  // The spare buffers are taken (empty if there are none), and clear keeps their capacity.
  nodes_.swap(t_spare.nodes);
  chars_.swap(t_spare.chars);
  nodes_.clear();
  chars_.clear();
  nodes_.emplace_back();
  nodes_[0].tag = k_html;
}

DomTree::~DomTree() {
  const size_t bytes = BufferBytes(nodes_, chars_);
  // Buffers are kept only if they fit the limit and are larger than the current spares. The swap
  // hands the smaller spares to this tree to be freed.
  if (bytes <= kSpareBytes && bytes > BufferBytes(t_spare.nodes, t_spare.chars)) {
    t_spare.nodes.swap(nodes_);
    t_spare.chars.swap(chars_);
  }
}

void DomTree::Detach(uint32_t node) {
  Node& n = nodes_[node];
  if (n.parent == kNoNode) return;
  Node& parent = nodes_[n.parent];
  // The neighbours or the parent's first and last are fixed, and the node's own links are reset so
  // it can be linked again.
  if (n.prev != kNoNode) nodes_[n.prev].next = n.next; else parent.first = n.next;
  if (n.next != kNoNode) nodes_[n.next].prev = n.prev; else parent.last = n.prev;
  n.parent = n.prev = n.next = kNoNode;
}

uint16_t DomTree::ForeignTagId(std::string_view lowerName) {
  // The leading 0x01 byte keeps foreign keys apart from the keys TagId stores for the same name.
  std::string key(1, '\x01');  // apart from the HTML names
  key.append(lowerName);
  auto it = otherIds_.find(key);
  if (it != otherIds_.end()) return it->second;
  if (otherNames_.size() >= kTextNode - kFirstOtherTag - 1) return kTextNode - 1;
  uint16_t id = static_cast<uint16_t>(kFirstOtherTag + otherNames_.size());
  // Foreign names are stored as given, in lower case, unlike TagId's upper-cased ones. Both share
  // otherNames_, and so one id sequence and one cap.
  otherNames_.emplace_back(lowerName.begin(), lowerName.end());
  otherIds_.emplace(std::move(key), id);
  return id;
}

uint16_t DomTree::TagId(std::string_view lowerName) {
  uint16_t known = LookupTag(lowerName);
  if (known != kFirstOtherTag) return known;
  auto it = otherIds_.find(std::string(lowerName));
  if (it != otherIds_.end()) return it->second;
  // Ids stay below kTextNode; past that, rare names share the last one.
  if (otherNames_.size() >= kTextNode - kFirstOtherTag - 1) return kTextNode - 1;
  uint16_t id = static_cast<uint16_t>(kFirstOtherTag + otherNames_.size());
  std::u16string upper;
  for (char c : lowerName) {
    auto u = static_cast<unsigned char>(c);
    // Only ASCII letters are upper-cased ("my-tag" gives "MY-TAG"). A NUL shows as U+FFFD, and any
    // other byte becomes the code unit of the same value.
    upper.push_back(u == 0 ? u'\uFFFD' : static_cast<char16_t>(u >= 'a' && u <= 'z' ? u - 32 : u));
  }
  otherNames_.push_back(std::move(upper));
  otherIds_.emplace(std::string(lowerName), id);
  return id;
}

std::u16string_view DomTree::OtherTagName(uint16_t tag) const {
  // A tag below kFirstOtherTag wraps to a huge index and also gets an empty name.
  size_t i = tag - kFirstOtherTag;
  return i < otherNames_.size() ? std::u16string_view(otherNames_[i]) : std::u16string_view();
}

void DomTree::Link(uint32_t node, uint32_t parent, uint32_t before) {
  Node& n = nodes_[node];
  Node& p = nodes_[parent];
  n.parent = parent;
  // The node goes in as the last child, or just before `before`, which must then be a child of
  // parent.
  if (before == kNoNode) {
    n.prev = p.last;
    if (p.last != kNoNode) nodes_[p.last].next = node; else p.first = node;
    p.last = node;
  } else {
    Node& b = nodes_[before];
    n.next = before;
    n.prev = b.prev;
    if (b.prev != kNoNode) nodes_[b.prev].next = node; else p.first = node;
    b.prev = node;
  }
}

uint32_t DomTree::AddElement(uint32_t parent, uint16_t tag, uint8_t flags, uint32_t before) {
  // Below a parent at kMaxDepth, the element goes at the end of the grandparent instead, so
  // element depths stay at most kMaxDepth.
  if (nodes_[parent].depth >= kMaxDepth && nodes_[parent].parent != kNoNode) {
    before = kNoNode;
    parent = nodes_[parent].parent;
  }
  auto id = static_cast<uint32_t>(nodes_.size());
  Node n;
  n.tag = tag;
  n.flags = flags;
  n.depth = nodes_[parent].depth + 1u;
  nodes_.push_back(n);
  ++elements_;
  Link(id, parent, before);
  return id;
}

void DomTree::AddText(uint32_t parent, uint32_t begin, uint32_t end, uint32_t before) {
  if (begin >= end) return;
  uint32_t left = before == kNoNode ? nodes_[parent].last : nodes_[before].prev;
  // A text starting where the text just before it ends extends that node, so text added in pieces
  // stays one node.
  if (left != kNoNode && nodes_[left].tag == kTextNode && nodes_[left].last == begin) {
    nodes_[left].last = end;
    return;
  }
  auto id = static_cast<uint32_t>(nodes_.size());
  Node n;
  n.first = begin;
  n.last = end;
  n.depth = nodes_[parent].depth + 1u;
  nodes_.push_back(n);
  Link(id, parent, before);
}

void DomTree::AddText(uint32_t parent, std::u16string_view text) {
  // The characters are copied to the end of the shared buffer and added as the parent's last
  // child.
  auto begin = static_cast<uint32_t>(chars_.size());
  chars_.append(text);
  AddText(parent, begin, static_cast<uint32_t>(chars_.size()));
}

}  // namespace qr::html
