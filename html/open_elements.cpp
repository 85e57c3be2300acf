#include "html/open_elements.h"

#include "html/tags.h"

namespace qr::html {
namespace {

constexpr uint32_t kScopeFlag[OpenElements::kScopeCount] = {kScopeDefault, kScopeButton, kScopeList,
                                                             kScopeTable};

}  // namespace

void OpenElements::Push(uint32_t node, uint16_t tag) {
  auto pos = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(node);
  tags_.push_back(tag);
  if (tagPos_.size() <= tag) tagPos_.resize(tag + 1u);
  tagPos_[tag].push_back(pos);
  uint32_t f = TagFlags(tag);
  for (int s = 0; s < kScopeCount; ++s) {
    if (f & kScopeFlag[s]) bound_[s].push_back(pos);
  }
  if (f & kSpecial) special_.push_back(pos);
  if (f & kResetMode) reset_.push_back(pos);
}

void OpenElements::Pop() {
  if (nodes_.size() <= 1) return;  // <html> stays
  auto pos = static_cast<uint32_t>(nodes_.size() - 1);
  tagPos_[tags_.back()].pop_back();
  for (auto& b : bound_) {
    if (!b.empty() && b.back() == pos) b.pop_back();
  }
  if (!special_.empty() && special_.back() == pos) special_.pop_back();
  if (!reset_.empty() && reset_.back() == pos) reset_.pop_back();
  nodes_.pop_back();
  tags_.pop_back();
}

bool OpenElements::InSelectScope() const {
  for (size_t i = tags_.size(); i-- > 0;) {
    uint16_t t = tags_[i];
    if (t == k_select) return true;
    if (t != k_optgroup && t != k_option) return false;
  }
  return false;
}

void OpenElements::PopUntil(uint16_t tag) {
  while (nodes_.size() > 1) {
    uint16_t t = Current();
    Pop();
    if (t == tag) return;
  }
}

void OpenElements::PopTo(size_t size) {
  while (nodes_.size() > size && nodes_.size() > 1) Pop();
}

void OpenElements::PopUntilCurrentIn(std::initializer_list<uint16_t> tags) {
  auto in = [&](uint16_t t) {
    for (uint16_t x : tags) {
      if (t == x) return true;
    }
    return false;
  };
  while (nodes_.size() > 1 && !in(Current())) Pop();
}

void OpenElements::PopImpliedEnds(uint16_t except) {
  while (nodes_.size() > 1 && Has(Current(), kImpliedEnd) && Current() != except) Pop();
}

}  // namespace qr::html
