// Ends the server when the process is asked to stop: SIGINT or SIGTERM on Linux; Ctrl+C,
// Ctrl+Break or the console closing on Windows. SIGHUP (Linux only) asks for a reload of the
// feeds. Both run outside any signal handler.
#pragma once
#include <functional>
#include <thread>

namespace qs {

class StopSignal {
 public:
  // Takes the stop signals away from every thread started after it (make it first in main).
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  bool ok() const { return ok_; }
  // `onStop(name)` runs at most once, with the signal's name, or with null when Finish() releases
  // a wait that no signal ended. `onReload` runs at each SIGHUP until then (never on Windows); it
  // must return quickly.
  void Start(std::function<void(const char* name)> onStop, std::function<void()> onReload);
  // Once the server has ended: no `onStop` runs after this returns.
  void Finish();

 private:
  bool ok_ = false;
  std::thread waiter_;
};

}  // namespace qs
