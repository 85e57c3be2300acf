// The service's messages on their way out: callers only queue a line, one writer thread writes
// them. A console whose window the user clicked into (QuickEdit) holds every write until the
// selection ends; a request must never wait for that, so when the queue is full a line is
// dropped and counted, and the next line that gets in says how many went missing.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qs {

class LogQueue {
 public:
  // `write` gets one line at a time (without its line end), always on the writer thread.
  LogQueue(size_t capacity, std::function<void(std::string_view line)> write);
  // Writes what is queued, then stops the writer.
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // Never waits for the writer; false when the line was dropped.
  bool Push(std::string line);
  // Returns once every line queued before the call has been written (or dropped).
  void Drain();

 private:
  void Run();

  const size_t capacity_;
  std::function<void(std::string_view)> write_;
  std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::deque<std::string> lines_;
  size_t dropped_ = 0;    // lines lost since the last one queued
  size_t writing_ = 0;    // 1 while the writer writes a line it took
  bool closing_ = false;
  std::thread writer_;
};

// The line put before the first line queued after `dropped` were lost.
std::string DroppedLinesNote(size_t dropped);

}  // namespace qs
