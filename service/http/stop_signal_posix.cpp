/*
 * Takes stop signals synchronously in one waiter thread instead of in a signal handler. The
 * constructor blocks SIGINT, SIGTERM and SIGHUP, and threads started later inherit that mask. The
 * waiter takes them with sigwait: SIGHUP runs onReload and keeps waiting. Any other signal, or the
 * SIGTERM that Finish sends to the process, runs onStop once and ends the thread.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "service/http/stop_signal.h"

namespace qs {
namespace {

sigset_t StopSet() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGTERM);
  sigaddset(&s, SIGHUP);
  return s;
}

// Finish sets this before it signals, so the waiter passes null to onStop instead of a signal
// name.
std::atomic<bool> woken{false};

}  // namespace

StopSignal::StopSignal() {
  const sigset_t s = StopSet();
  ok_ = pthread_sigmask(SIG_BLOCK, &s, nullptr) == 0;
}

StopSignal::~StopSignal() { Finish(); }

void StopSignal::Start(std::function<void(const char*)> onStop, std::function<void()> onReload) {
  waiter_ = std::thread([onStop = std::move(onStop), onReload = std::move(onReload)] {
    const sigset_t s = StopSet();
    for (;;) {
      int sig = 0;
      // A failed sigwait also counts as no signal, and onStop then gets null.
      const bool got = sigwait(&s, &sig) == 0 && !woken.load();
      if (got && sig == SIGHUP) {
        if (onReload) onReload();
        continue;
      }
      // Every stop that is not SIGINT is reported as "SIGTERM".
      onStop(got ? (sig == SIGINT ? "SIGINT" : "SIGTERM") : nullptr);
      return;
    }
  });
}

void StopSignal::Finish() {
  // Without Start, or on a second call, the thread is not joinable and Finish returns at once.
  if (!waiter_.joinable()) return;
  woken = true;
  // The signal is blocked everywhere, so it only ends sigwait (or waits unseen when one came).
  (void)kill(getpid(), SIGTERM);
  waiter_.join();
}

}  // namespace qs
