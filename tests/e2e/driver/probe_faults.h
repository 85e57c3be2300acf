// Watching the GUI thread of the program under test while something else happens: a thread that
// sends WM_NULL to its main window in short steps and keeps the slowest answer.
#pragma once
#include <windows.h>

#include <atomic>
#include <thread>

namespace e2e {

class ResponsivenessProbe {
 public:
  // `timeoutMs`: an answer slower than this counts as no answer (the probe then records the time-out).
  explicit ResponsivenessProbe(HWND window, DWORD stepMs = 10, DWORD timeoutMs = 5000);
  ~ResponsivenessProbe();
  ResponsivenessProbe(const ResponsivenessProbe&) = delete;
  ResponsivenessProbe& operator=(const ResponsivenessProbe&) = delete;

  // Stops probing; the slowest answer in milliseconds (the time-out when one went unanswered).
  double Stop();
  int probes() const { return probes_.load(); }
  int unanswered() const { return unanswered_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> probes_{0}, unanswered_{0};
  std::atomic<double> maxMs_{0};
  std::thread thread_;
};

// Milliseconds on the high-resolution counter.
double NowMs();

}  // namespace e2e
