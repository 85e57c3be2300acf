// qinghe-page [--mode 0|1|2] [--charset X] FILE
// Without --mode: the body text and every TH/TD cell, one per line, CR LF written as \n and tab
// as \t. With --mode N: exactly the text the result box would show for the page in that mode.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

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
#include "tools/utf8_writer.h"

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
  qr::tools::Utf8Writer out(stdout);
  if (mode) {
    out.Put(qr::ExtractQueryResult(mode, *doc), false);
  } else {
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
  }
  // Cut-off output must not pass for the page's text.
  out.Flush();
  if (!out.ok() || std::fflush(stdout) != 0) {
    std::cerr << "qinghe-page: cannot write the output\n";
    return 1;
  }
  return 0;
}
