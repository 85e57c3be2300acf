// A stand-in for a notification area that is not up yet (a busy log-on): a window of the
// taskbar's class in front of the real one, where Wine's Shell_NotifyIcon of every process lands.
// It hands every icon call on to the real taskbar and answers it with a refusal: a shell too busy
// to answer in time that carries the calls out all the same.
#pragma once
#include <windows.h>

#include <mutex>
#include <thread>
#include <vector>

namespace e2e {

class RefusingTaskbar {
 public:
  struct Call {
    DWORD message;     // NIM_ADD, NIM_MODIFY, NIM_DELETE
    bool mainVisible;  // whether the program's main window was visible at that moment
  };
  RefusingTaskbar();
  ~RefusingTaskbar() { Close(); }
  RefusingTaskbar(const RefusingTaskbar&) = delete;
  RefusingTaskbar& operator=(const RefusingTaskbar&) = delete;

  bool ok() const { return ready_; }
  std::vector<Call> calls() const;
  // The notification area is up: later calls reach the real taskbar.
  void Close();

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
  void Run(HANDLE created);

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  bool ready_ = false;
  DWORD threadId_ = 0;
  std::thread thread_;
};

}  // namespace e2e
