// qr_bench.exe [--runs N] [--only startup|memory|query|idle]: the Windows benchmarks, run under
// Wine by scripts/bench.sh with QR_SERVICE_PORT naming the reference service. Prints Markdown tables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "bench_common.h"
#include "driver/environment.h"

// Runs the four benchmarks in a fixed order: startup, memory, query, idle. --only NAME keeps just
// one of them, and an unknown name runs none yet still returns 0. --runs N is clamped to at least
// 1, so a non-number, read as 0, becomes 1. Any other argument, or a flag without its value,
// prints usage and returns 2. A service port of 0, meaning unset, also returns 2.
int wmain(int argc, wchar_t** argv) {
  bench::Options o;
  std::wstring only;
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    if (a == L"--runs" && i + 1 < argc) {
      o.runs = std::max(1, static_cast<int>(std::wcstol(argv[++i], nullptr, 10)));
    } else if (a == L"--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: qr_bench.exe [--runs N] [--only startup|memory|query|idle]\n");
      return 2;
    }
  }
  o.servicePort = e2e::ServicePort();
  if (o.servicePort == 0) {
    std::fprintf(stderr, "qr_bench: QR_SERVICE_PORT is not set\n");
    return 2;
  }
  if (only.empty() || only == L"startup") bench::StartupBench(o);
  if (only.empty() || only == L"memory") bench::MemoryBench(o);
  if (only.empty() || only == L"query") bench::QueryBench(o);
  if (only.empty() || only == L"idle") bench::IdleBench(o);
  return 0;
}
