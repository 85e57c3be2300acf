// Reads a served page the way the query browser presents it to the extraction.
#pragma once
#include <memory>
#include <string>

#include "query/page.h"

namespace qs_test {

// `bytes` as served, with the reply's Content-Type value.
std::unique_ptr<qr::Page> ReadPage(const std::string& bytes, const std::string& contentType);

}  // namespace qs_test
