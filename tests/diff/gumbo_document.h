// The reference side: a page parsed by gumbo (a conforming HTML5 parser), its tree copied into
// the reader's tree type so the very same text rules walk it.
#pragma once
#include <gumbo.h>

#include <memory>
#include <string_view>

#include "html/document.h"

namespace qr::testing {

// `utf8` is the page already converted to UTF-8.
std::unique_ptr<html::Document> GumboDocument(std::string_view utf8,
                                              const GumboOptions& options = kGumboDefaultOptions);

}  // namespace qr::testing
