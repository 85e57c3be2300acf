// Throughput and peak memory of reading a result page and extracting from it (station cells
// of mode 2 and the marker cut of mode 0), ours against gumbo (parse, then the same tree walk
// and text rules), on generated 20 KB, 200 KB and 2 MB pages in GBK and UTF-8.
//
// Time: the median of repeated runs, in CPU time of the thread (the reader keeps a small
// document's buffers for the next, so runs after the first find them). Memory: the peak of live heap bytes during one run,
// counted by a global operator new/delete hook plus gumbo's allocator hook (the page bytes,
// owned by the caller, are not counted; iconv's small internal buffers are not seen by either).
#include <gumbo.h>
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/iconv_codec.h"
#include "base/u16.h"
#include "gumbo_document.h"
#include "query/document_page.h"
#include "html/dom_tree.h"
#include "page_generator.h"
#include "query/extraction.h"

namespace {

size_t g_live = 0, g_peak = 0;

void* Count(size_t n) {
  auto* p = static_cast<size_t*>(std::malloc(n + 16));
  if (!p) throw std::bad_alloc();
  *p = n;
  g_live += n;
  g_peak = std::max(g_peak, g_live);
  return reinterpret_cast<char*>(p) + 16;
}
void Uncount(void* q) {
  if (!q) return;
  auto* p = reinterpret_cast<size_t*>(static_cast<char*>(q) - 16);
  g_live -= *p;
  std::free(p);
}

void* GumboAlloc(void*, size_t n) { return Count(n); }
void GumboFree(void*, void* p) { Uncount(p); }

}  // namespace

void* operator new(size_t n) { return Count(n); }
void* operator new[](size_t n) { return Count(n); }
void operator delete(void* p) noexcept { Uncount(p); }
void operator delete[](void* p) noexcept { Uncount(p); }
void operator delete(void* p, size_t) noexcept { Uncount(p); }
void operator delete[](void* p, size_t) noexcept { Uncount(p); }

namespace {

// GBK pages reach gumbo as UTF-8, converted the fastest way (iconv straight to UTF-8).
std::string ToUtf8(const std::string& bytes, bool gbk) {
  if (!gbk) return bytes;
  iconv_t cd = iconv_open("UTF-8", "GB18030");
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char* o = out.data();
  size_t oLeft = out.size();
  while (inLeft > 0 && iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
    ++in;
    --inLeft;
  }
  iconv_close(cd);
  out.resize(out.size() - oLeft);
  return out;
}

// One answer at a time, as the program asks one mode of a page (the first is freed before the
// second is made).
size_t Extract(const qr::Page& page) {
  size_t size = qr::ExtractQueryResult(qr::QueryMode::Station, page).size();
  return size + qr::ExtractQueryResult(qr::QueryMode::Transfer, page).size();
}

size_t RunOurs(const std::string& bytes, bool) {
  qr::IconvCharsetDecoder decoder;
  auto doc = qr::ParsePage(bytes, "", decoder);
  return Extract(*doc);
}

size_t RunGumbo(const std::string& bytes, bool gbk) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = GumboAlloc;
  options.deallocator = GumboFree;
  std::string utf8 = ToUtf8(bytes, gbk);
  return Extract(qr::DocumentPage(qr::testing::GumboDocument(utf8, options)));
}

struct Figures {
  double mbps;
  size_t peak;
  size_t check;
};

// CPU time of this thread: the machine is shared, and wall time counts the others' work too.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Figures Measure(size_t (*run)(const std::string&, bool), const std::string& bytes, bool gbk, int repeats) {
  std::vector<double> secs;
  size_t check = 0;
  for (int i = 0; i < repeats; ++i) {
    const double t0 = ThreadSeconds();
    check = run(bytes, gbk);
    secs.push_back(ThreadSeconds() - t0);
  }
  std::sort(secs.begin(), secs.end());
  qr::html::DropSpareBuffers();  // the memory run allocates everything it uses
  size_t base = g_live;
  g_peak = g_live;
  (void)run(bytes, gbk);  // the memory run: only the peak matters
  return {bytes.size() / secs[secs.size() / 2] / 1e6, g_peak - base, check};
}

// `reader_bench --ours SIZE gbk|utf8 N`: only our reader, N times on one page (for a profiler).
int OursOnly(char** argv) {
  size_t size = std::strtoul(argv[2], nullptr, 10);
  bool gbk = std::string(argv[3]) == "gbk";
  qr::testing::PageStyle style{7, size, false, false, gbk};
  std::string page = qr::testing::GenerateBusPage(style);
  if (gbk) page = qr::EncodeGbk(qr::U16(page));
  int n = std::atoi(argv[4]);
  size_t check = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) check += RunOurs(page, gbk);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%zu bytes x %d: %.1f MB/s (check %zu)\n", page.size(), n, page.size() * n / s / 1e6, check);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--ours") return OursOnly(argv);
  std::printf("%-7s %-5s %9s | %9s %9s %6s | %10s %10s %6s\n", "page", "enc", "bytes", "ours MB/s",
              "gumbo MB/s", "x", "ours peak", "gumbo peak", "ratio");
  for (size_t size : {20000u, 200000u, 2000000u}) {
    for (bool gbk : {true, false}) {
      qr::testing::PageStyle style{7, size, false, false, gbk};
      std::string page = qr::testing::GenerateBusPage(style);
      if (gbk) page = qr::EncodeGbk(qr::U16(page));
      int repeats = size < 100000 ? 101 : size < 1000000 ? 21 : 9;
      Figures ours = Measure(RunOurs, page, gbk, repeats);
      Figures gumbo = Measure(RunGumbo, page, gbk, repeats);
      std::printf("%-7s %-5s %9zu | %9.1f %10.1f %5.1fx | %8zu K %8zu K %5.2f%s\n",
                  size < 100000 ? "20 KB" : size < 1000000 ? "200 KB" : "2 MB", gbk ? "GBK" : "UTF-8",
                  page.size(), ours.mbps, gumbo.mbps, ours.mbps / gumbo.mbps, ours.peak / 1024, gumbo.peak / 1024,
                  static_cast<double>(ours.peak) / static_cast<double>(gumbo.peak),
                  ours.check == gumbo.check ? "" : "  (results differ!)");
    }
  }
  return 0;
}
