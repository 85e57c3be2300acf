// qinghe-page [--mode 0|1|2] [--charset X] FILE
// Without --mode: the body text and every TH/TD cell, one per line, CR LF written as \n and tab
// as \t. With --mode N: exactly the text the result box would show for the page in that mode.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Faults in, with one call, the heap the reading will use (about five bytes per page byte: nodes,
// text, the answer) and keeps it: touching fresh memory a page at a time costs more than reading
// the page, most of all in virtual machines. Where the kernel lacks the call, pages fault as usual.
void PrefaultHeap(size_t bytes) {
  if (bytes < (1u << 20)) return;
  // Large blocks from the heap, and freed memory kept in it, so what is faulted in here is reused.
  if (mallopt(M_MMAP_THRESHOLD, 1 << 30) == 0 || mallopt(M_TRIM_THRESHOLD, 1 << 30) == 0) return;
  void* block = std::malloc(bytes);
  if (!block) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  // Huge pages where the kernel has them for the asking: a fresh process walks all of this memory
  // once, and with 4 KB pages a good part of that walk is spent on address translation misses.
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t hugeBegin = (begin + kHuge - 1) & ~(kHuge - 1), hugeEnd = end & ~(kHuge - 1);
  if (hugeEnd > hugeBegin)
    (void)madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);  // best effort
#endif
#ifdef MADV_POPULATE_WRITE
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // best effort
#endif
  std::free(block);
}

// UTF-16 text written as UTF-8 through one fixed buffer, without whole-text copies; with
// `escape`, CR LF as \n and tab as \t. A lone surrogate becomes U+FFFD.
class Utf8Out {
 public:
  ~Utf8Out() { Flush(); }
  void Put(std::u16string_view text, bool escape) {
    size_t i = 0;
    while (i < text.size()) {
      if (sizeof buffer_ - used_ < 16) Flush();
      // No unit below takes more than three bytes (a pair four for two units, an escape two for
      // one or two), so this many fit with no further check; the one spare unit covers a pair
      // that starts on the last of them.
      const size_t stop = std::min(text.size(), i + (sizeof buffer_ - used_) / 3 - 1);
      char* o = buffer_ + used_;
      while (i < stop) {
        char32_t c = text[i++];
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {  // most of a Chinese page: three bytes
          o[0] = static_cast<char>(0xE0 | (c >> 12));
          o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
          o[2] = static_cast<char>(0x80 | (c & 0x3F));
          o += 3;
          continue;
        }
        if (c < 0x80) {
          if (escape && c == u'\r' && i < text.size() && text[i] == u'\n') {
            *o++ = '\\';
            *o++ = 'n';
            ++i;
          } else if (escape && c == u'\t') {
            *o++ = '\\';
            *o++ = 't';
          } else {
            *o++ = static_cast<char>(c);
          }
          continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          c = 0xFFFD;
        }
        o = Append(o, c);
      }
      used_ = static_cast<size_t>(o - buffer_);
    }
  }
  void Put(std::string_view ascii) {
    for (char c : ascii) {
      if (used_ == sizeof buffer_) Flush();
      buffer_[used_++] = c;
    }
  }
  void Flush() {
    if (used_ > 0) (void)std::fwrite(buffer_, 1, used_, stdout);  // a closed pipe ends us anyway
    used_ = 0;
  }

 private:
  static char* Append(char* o, char32_t c) {
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
    return o;
  }
  char buffer_[1 << 16];
  size_t used_ = 0;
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
  PrefaultHeap(page.bytes().size() * 5);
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
