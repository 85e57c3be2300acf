#include "service/http/log_queue.h"

#include <utility>

namespace qs {

std::string DroppedLinesNote(size_t dropped) {
  std::string note = "(";  // built by appends: "(" + to_string() trips GCC 12's -Wrestrict
  note += std::to_string(dropped);
  note += dropped == 1 ? " log line" : " log lines";
  note += " dropped: the output did not keep up, e.g. a selection held the console)";
  return note;
}

LogQueue::LogQueue(size_t capacity, std::function<void(std::string_view)> write)
    : capacity_(capacity < 2 ? 2 : capacity), write_(std::move(write)), writer_([this] { Run(); }) {}

LogQueue::~LogQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
  writer_.join();
}

bool LogQueue::Push(std::string line) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The line being written and the note each take a place, so a writer that is held keeps
    // the queue at its capacity, never above.
    if (lines_.size() + writing_ + (dropped_ > 0 ? 1 : 0) >= capacity_) {
      ++dropped_;
      return false;
    }
    if (dropped_ > 0) lines_.push_back(DroppedLinesNote(std::exchange(dropped_, 0)));
    lines_.push_back(std::move(line));
  }
  wake_.notify_one();
  return true;
}

void LogQueue::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  drained_.wait(lock, [this] { return lines_.empty() && writing_ == 0; });
}

void LogQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !lines_.empty(); });
    if (lines_.empty()) break;  // closing, and everything written
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    writing_ = 1;
    lock.unlock();
    write_(line);
    lock.lock();
    writing_ = 0;
    if (lines_.empty()) drained_.notify_all();
  }
  // Lines dropped just before the end are still worth a word.
  if (dropped_ > 0) {
    const std::string note = DroppedLinesNote(std::exchange(dropped_, 0));
    lock.unlock();
    write_(note);
  }
}

}  // namespace qs
