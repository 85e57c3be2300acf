// The whole reader on arbitrary bytes: charset choice, decoding, tokenizer, tree, rendered
// texts and the extraction of every mode. The first byte picks the Content-Type.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/iconv_codec.h"
#include "query/document_page.h"
#include "query/extraction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"", "text/html; charset=gbk", "text/html; charset=utf-8",
                                        "text/html; charset=utf-16le", "text/html; charset=iso-8859-1",
                                        "text/html; charset=utf-16be", "", ""};
  const qr::IconvCharsetDecoder decoder;  // UTF-16 pages only; the rest is decoded by the reader
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto doc = qr::ParsePage(bytes, kTypes[data[0] & 7], decoder);
  size_t total = doc->BodyText().size();
  for (size_t i = 0; i < doc->ElementCount(); ++i) total += doc->TagName(i).size() + doc->InnerText(i).size();
  for (int index = -1; index <= 2; ++index) total += qr::ExtractQueryResult(qr::QueryModeAt(index), *doc).size();
  return total == static_cast<size_t>(-1) ? 1 : 0;
}
