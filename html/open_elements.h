// The tree builder's stack of open elements. Beside the stack it keeps, per tag, the positions
// where that tag is open, and the positions of the elements that bound each scope, that stop a
// stray end tag (special) and that decide the insertion mode. So "is <x> in scope" compares two
// positions instead of walking the stack, and deep pages stay linear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "html/tags.h"

namespace qr::html {

class OpenElements {
 public:
  enum Scope { kDefault, kButton, kList, kTable, kScopeCount };
  static constexpr size_t kNoPos = static_cast<size_t>(-1);

  // All but the select walk are inline: the builder calls them for every tag of a page, and out
  // of line they cost it a few percent.
  void Push(uint32_t node, uint16_t tag) {
    auto pos = static_cast<uint32_t>(open_.size());
    open_.push_back({node, tag});
    if (tagPos_.size() <= tag) tagPos_.resize(tag + 1u);
    tagPos_[tag].push_back(pos);
    uint32_t f = TagFlags(tag);
    for (int s = 0; s < kScopeCount; ++s) {
      if (f & kScopeFlag[s]) bound_[s].push_back(pos);
    }
    if (f & kSpecial) special_.push_back(pos);
    if (f & kResetMode) reset_.push_back(pos);
  }
  // Pops the current element; the bottom one (<html>) is never popped.
  void Pop() {
    if (open_.size() <= 1) return;  // <html> stays
    auto pos = static_cast<uint32_t>(open_.size() - 1);
    tagPos_[open_.back().tag].pop_back();
    for (auto& b : bound_) {
      if (!b.empty() && b.back() == pos) b.pop_back();
    }
    if (!special_.empty() && special_.back() == pos) special_.pop_back();
    if (!reset_.empty() && reset_.back() == pos) reset_.pop_back();
    open_.pop_back();
  }

  size_t Size() const { return open_.size(); }
  uint32_t NodeAt(size_t pos) const { return open_[pos].node; }
  uint16_t TagAt(size_t pos) const { return open_[pos].tag; }
  uint32_t CurrentNode() const { return open_.back().node; }
  uint16_t Current() const { return open_.back().tag; }

  bool Open(uint16_t tag) const { return tag < tagPos_.size() && !tagPos_[tag].empty(); }
  // Position of the topmost `tag`; only when Open(tag).
  size_t LastPos(uint16_t tag) const { return tagPos_[tag].back(); }
  bool InScope(uint16_t tag, Scope s) const {
    if (!Open(tag)) return false;
    // Nothing bounds the scope only when the bottom element is not <html>.
    return bound_[s].empty() || tagPos_[tag].back() >= bound_[s].back();
  }
  // A <select> with only <option>/<optgroup> above it; walks those few.
  bool InSelectScope() const;
  // Whether a special element stands above position `pos`.
  bool SpecialAbove(size_t pos) const { return !special_.empty() && special_.back() > pos; }
  // Topmost element that decides the insertion mode, kNoPos when none is open.
  size_t LastModePos() const { return reset_.empty() ? kNoPos : reset_.back(); }

  // Pops up to and including the topmost `tag` (or down to the bottom when it is not open).
  void PopUntil(uint16_t tag) {
    while (open_.size() > 1) {
      uint16_t t = Current();
      Pop();
      if (t == tag) return;
    }
  }
  // Pops until at most `size` elements are left (never the bottom one).
  void PopTo(size_t size) {
    while (open_.size() > size && open_.size() > 1) Pop();
  }
  // Pops until the current element is one of `tags` (or only the bottom one is left).
  void PopUntilCurrentIn(std::initializer_list<uint16_t> tags) {
    auto in = [&](uint16_t t) {
      for (uint16_t x : tags) {
        if (t == x) return true;
      }
      return false;
    };
    while (open_.size() > 1 && !in(Current())) Pop();
  }
  // Pops the elements whose end tags are implied, stopping at `except`.
  void PopImpliedEnds(uint16_t except) {
    while (open_.size() > 1 && Has(Current(), kImpliedEnd) && Current() != except) Pop();
  }

 private:
  static constexpr uint32_t kScopeFlag[kScopeCount] = {kScopeDefault, kScopeButton, kScopeList, kScopeTable};

  // Node and tag side by side: one push per element, and the tag tests never touch the tree.
  struct Entry {
    uint32_t node;
    uint16_t tag;
  };

  std::vector<Entry> open_;
  std::vector<std::vector<uint32_t>> tagPos_;  // by tag, ascending
  std::vector<uint32_t> bound_[kScopeCount];
  std::vector<uint32_t> special_;
  std::vector<uint32_t> reset_;
};

}  // namespace qr::html
