// The tree builder's stack of open elements. Beside the stack it keeps, per tag, the positions
// where that tag is open, and the positions of the elements that bound each scope, that stop a
// stray end tag (special) and that decide the insertion mode. So "is <x> in scope" compares two
// positions instead of walking the stack, and deep pages stay linear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qr::html {

class OpenElements {
 public:
  enum Scope { kDefault, kButton, kList, kTable, kScopeCount };
  static constexpr size_t kNoPos = static_cast<size_t>(-1);

  void Push(uint32_t node, uint16_t tag);
  // Pops the current element; the bottom one (<html>) is never popped.
  void Pop();

  size_t Size() const { return nodes_.size(); }
  uint32_t NodeAt(size_t pos) const { return nodes_[pos]; }
  uint16_t TagAt(size_t pos) const { return tags_[pos]; }
  uint32_t CurrentNode() const { return nodes_.back(); }
  uint16_t Current() const { return tags_.back(); }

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
  void PopUntil(uint16_t tag);
  // Pops until at most `size` elements are left (never the bottom one).
  void PopTo(size_t size);
  // Pops until the current element is one of `tags` (or only the bottom one is left).
  void PopUntilCurrentIn(std::initializer_list<uint16_t> tags);
  // Pops the elements whose end tags are implied, stopping at `except`.
  void PopImpliedEnds(uint16_t except);

 private:
  std::vector<uint32_t> nodes_;
  std::vector<uint16_t> tags_;
  std::vector<std::vector<uint32_t>> tagPos_;  // by tag, ascending
  std::vector<uint32_t> bound_[kScopeCount];
  std::vector<uint32_t> special_;
  std::vector<uint32_t> reset_;
};

}  // namespace qr::html
