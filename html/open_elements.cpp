/*
 * Select scope is found by walking down from the top, where only option and optgroup may stand
 * above the select.
 */
#include "html/open_elements.h"

namespace qr::html {

bool OpenElements::InSelectScope() const {
  for (size_t i = open_.size(); i-- > 0;) {
    uint16_t t = open_[i].tag;
    if (t == k_select) return true;
    if (t != k_optgroup && t != k_option) return false;
  }
  return false;
}

}  // namespace qr::html
