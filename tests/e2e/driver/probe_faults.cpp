/*
 * Measures how quickly the watched window's thread answers WM_NULL, from a background thread the
 * constructor starts and Stop or the destructor ends. The probe and unanswered counts and the
 * slowest time are atomics read by the test while it runs. NowMs reads the frequency once; at
 * 10,000,000 ticks per second a count of 25,000,000 is 2,500 ms.
 */
#include "probe_faults.h"

namespace e2e {

double NowMs() {
  static const double perMs = [] {
    LARGE_INTEGER f{};
    (void)QueryPerformanceFrequency(&f);  // never fails since Windows XP
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER c{};
  (void)QueryPerformanceCounter(&c);  // as above
  return static_cast<double>(c.QuadPart) / perMs;
}

ResponsivenessProbe::ResponsivenessProbe(HWND window, DWORD stepMs, DWORD timeoutMs) {
  thread_ = std::thread([this, window, stepMs, timeoutMs] {
    while (!stop_.load()) {
      const double t0 = NowMs();
      DWORD_PTR result = 0;
      const bool answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
      // An unanswered probe counts as the full time-out, so Stop reports at least `timeoutMs` once
      // one failed.
      const double took = answered ? NowMs() - t0 : static_cast<double>(timeoutMs);
      ++probes_;
      if (!answered) ++unanswered_;
      if (took > maxMs_.load()) maxMs_ = took;
      Sleep(stepMs);
    }
  });
}

ResponsivenessProbe::~ResponsivenessProbe() { (void)Stop(); }

double ResponsivenessProbe::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  return maxMs_.load();
}

}  // namespace e2e
