// qinghe-page [--mode 0|1|2] [--charset X] FILE
// Without --mode: the body text and every TH/TD cell, one per line, CR LF written as \n and tab
// as \t. With --mode N: exactly the text the result box would show for the page in that mode.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/iconv_codec.h"
#include "query/document_page.h"
#include "query/extraction.h"

namespace {

int Usage() {
  std::cerr << "usage: qinghe-page [--mode 0|1|2] [--charset X] FILE\n";
  return 2;
}

// The whole file in one read: pages run to megabytes.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(f.get());
  if (size < 0 || std::fseek(f.get(), 0, SEEK_SET) != 0) return std::nullopt;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return std::nullopt;
  return bytes;
}

// UTF-16 text written as UTF-8 through one buffer, without whole-text copies; with `escape`, CR LF
// as \n and tab as \t. A lone surrogate becomes U+FFFD.
class Utf8Out {
 public:
  ~Utf8Out() { Flush(); }
  void Put(std::u16string_view text, bool escape) {
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = text[i];
      if (escape && c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        buffer_ += "\\n";
        ++i;
      } else if (escape && c == u'\t') {
        buffer_ += "\\t";
      } else {
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          c = 0xFFFD;
        }
        Append(c);
      }
      if (buffer_.size() >= kChunk) Flush();
    }
  }
  void Put(std::string_view ascii) { buffer_ += ascii; }
  void Flush() {
    if (!buffer_.empty()) (void)std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);  // a closed pipe ends us anyway
    buffer_.clear();
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  void Append(char32_t c) {
    if (c < 0x80) {
      buffer_ += static_cast<char>(c);
    } else if (c < 0x800) {
      buffer_ += static_cast<char>(0xC0 | (c >> 6));
      buffer_ += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      buffer_ += static_cast<char>(0xE0 | (c >> 12));
      buffer_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer_ += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      buffer_ += static_cast<char>(0xF0 | (c >> 18));
      buffer_ += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      buffer_ += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buffer_ += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  std::string buffer_;
};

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
  const std::optional<std::string> bytes = ReadWholeFile(file);
  if (!bytes) {
    std::cerr << "qinghe-page: cannot read " << file << "\n";
    return 1;
  }
  qr::IconvCharsetDecoder decoder;
  std::string contentType = charset.empty() ? std::string() : "text/html; charset=" + charset;
  auto doc = qr::ParsePage(*bytes, contentType, decoder);
  Utf8Out out;
  if (mode) {
    out.Put(qr::ExtractQueryResult(mode, *doc), false);
    return 0;
  }
  out.Put("#BODY\n");
  out.Put(doc->BodyText(), true);
  out.Put("\n#CELLS\n");
  for (size_t i = 0; i < doc->ElementCount(); ++i) {
    const std::u16string_view tag = doc->TagName(i);
    if (tag != u"TH" && tag != u"TD") continue;
    out.Put(tag, false);
    out.Put("\t");
    out.Put(doc->InnerText(i), true);
    out.Put("\n");
  }
  return 0;
}
