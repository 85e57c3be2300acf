/*
 * Parses a page's bytes into an html::Document and presents it through the Page interface that
 * result extraction reads.
 */
#include "query/document_page.h"

namespace qr {

std::unique_ptr<DocumentPage> ParsePage(std::string_view bytes, std::string_view contentType,
                                        const CharsetDecoder& decoder) {
  return std::make_unique<DocumentPage>(html::ParseDocument(bytes, contentType, decoder));
}

}  // namespace qr
