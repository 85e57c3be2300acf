// Generated bus-result pages for the differential test and the benchmark: nested tables,
// unclosed cells and rows, entities, scripts with markup inside, comments, formatting tags
// misnested across cells, text between rows. UTF-8; callers encode to GBK as needed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::testing {

struct PageStyle {
  uint32_t seed = 1;
  size_t targetBytes = 20000;
  bool doctype = true;
  bool closeTags = false;   // write </td></tr> or leave them implied
  bool gbkMeta = false;     // declare gb2312 in a <meta>
};

std::string GenerateBusPage(const PageStyle& style);

}  // namespace qr::testing
