// Reads a served page the way the query browser presents it to the extraction: rendered body
// text (blocks and rows on lines of their own, cells split by a tab, <br> a line break, white space
// collapsed, lines joined by CR LF) and every element with its upper-case tag and rendered text.
#pragma once
#include <memory>
#include <string>

#include "query/page.h"

namespace qs_test {

// `bytes` in the charset that `contentType` names (gb2312/gbk or utf-8).
std::unique_ptr<qr::PlainPage> ReadPage(const std::string& bytes, const std::string& contentType);

}  // namespace qs_test
