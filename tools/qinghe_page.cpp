// qinghe-page [--mode 0|1|2] [--charset X] FILE
// Without --mode: the body text and every TH/TD cell, one per line, CR LF written as \n and tab
// as \t. With --mode N: exactly the text the result box would show for the page in that mode.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The page's bytes, mapped rather than copied: pages run to megabytes, and a copy costs a fresh
// page of memory per 4 KB read.
class PageFile {
 public:
  explicit PageFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      size_ = static_cast<size_t>(st.st_size);
      if (size_ == 0) {
        ok_ = true;
      } else {
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (p != MAP_FAILED) {
          data_ = p;
          ok_ = true;
        }
      }
    }
    (void)close(fd);  // the mapping stays valid
  }
  ~PageFile() {
    if (data_) (void)munmap(data_, size_);
  }
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  bool ok() const { return ok_; }
  std::string_view bytes() const { return data_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view(); }

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
  bool ok_ = false;
};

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
  const PageFile page(file);
  if (!page.ok()) {
    std::cerr << "qinghe-page: cannot read " << file << "\n";
    return 1;
  }
  qr::IconvCharsetDecoder decoder;
  std::string contentType = charset.empty() ? std::string() : "text/html; charset=" + charset;
  auto doc = qr::ParsePage(page.bytes(), contentType, decoder);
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
