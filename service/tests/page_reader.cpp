#include "page_reader.h"

#include "base/iconv_codec.h"
#include "html/document.h"

namespace qs_test {

std::unique_ptr<qr::Page> ReadPage(const std::string& bytes, const std::string& contentType) {
  static const qr::IconvCharsetDecoder decoder;
  return qr::html::ParseDocument(bytes, contentType, decoder);
}

}  // namespace qs_test
