#include <windows.h>

#include <mutex>

#include "service/http/stop_signal.h"

namespace qs {
namespace {

std::mutex handlerMutex;
std::function<void(const char*)> handler;  // set by Start, run at most once

BOOL WINAPI OnConsoleEvent(DWORD event) {
  // Runs under the lock, so Finish() returns only once no stop is under way.
  std::lock_guard<std::mutex> lock(handlerMutex);
  std::function<void(const char*)> run;
  run.swap(handler);
  if (run) run(event == CTRL_C_EVENT ? "Ctrl+C" : event == CTRL_BREAK_EVENT ? "Ctrl+Break" : "console close");
  return TRUE;
}

}  // namespace

StopSignal::StopSignal() { ok_ = true; }

StopSignal::~StopSignal() {
  Finish();
  (void)SetConsoleCtrlHandler(OnConsoleEvent, FALSE);  // fails only when Start never installed it
}

void StopSignal::Start(std::function<void(const char*)> onStop, std::function<void()>) {
  {
    std::lock_guard<std::mutex> lock(handlerMutex);
    handler = std::move(onStop);
  }
  ok_ = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void StopSignal::Finish() {
  std::lock_guard<std::mutex> lock(handlerMutex);
  handler = nullptr;  // a later Ctrl+C has nothing left to stop
}

}  // namespace qs
