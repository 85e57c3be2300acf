// qinghe-page [--mode 0|1|2] [--charset X] FILE
// Without --mode: the body text and every TH/TD cell, one per line, CR LF written as \n and tab
// as \t. With --mode N: exactly the text the result box would show for the page in that mode.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "query/document_page.h"
#include "query/extraction.h"

namespace {

int Usage() {
  std::cerr << "usage: qinghe-page [--mode 0|1|2] [--charset X] FILE\n";
  return 2;
}

std::string Escaped(std::u16string_view text) {
  std::u16string out = qr::ReplaceAll(qr::ReplaceAll(text, u"\r\n", u"\\n"), u"\t", u"\\t");
  return qr::Utf8(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<qr::QueryMode> mode;
  std::string charset, file;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mode" && i + 1 < argc) {
      std::string m = argv[++i];
      if (m != "0" && m != "1" && m != "2") return Usage();
      mode = qr::QueryModeAt(m[0] - '0');
    } else if (a == "--charset" && i + 1 < argc) {
      charset = argv[++i];
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "qinghe-page: cannot read " << file << "\n";
    return 1;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qr::IconvCharsetDecoder decoder;
  std::string contentType = charset.empty() ? std::string() : "text/html; charset=" + charset;
  auto doc = qr::ParsePage(bytes, contentType, decoder);
  if (mode) {
    std::cout << qr::Utf8(qr::ExtractQueryResult(mode, *doc));
    return 0;
  }
  std::cout << "#BODY\n" << Escaped(doc->BodyText()) << "\n#CELLS\n";
  for (size_t i = 0; i < doc->ElementCount(); ++i) {
    std::u16string_view tag = doc->TagName(i);
    if (tag == u"TH" || tag == u"TD") std::cout << qr::Utf8(tag) << '\t' << Escaped(doc->InnerText(i)) << '\n';
  }
  return 0;
}
