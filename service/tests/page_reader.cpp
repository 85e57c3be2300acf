/*
 * Parses served bytes into a page with the query side's parser and its iconv charset decoder.
 */
#include "page_reader.h"

#include "base/iconv_codec.h"
#include "query/document_page.h"

namespace qs_test {

std::unique_ptr<qr::Page> ReadPage(const std::string& bytes, const std::string& contentType) {
  // Built once on the first call and reused by every later one.
  static const qr::IconvCharsetDecoder decoder;
  return qr::ParsePage(bytes, contentType, decoder);
}

}  // namespace qs_test
