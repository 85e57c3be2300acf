/*
 * Tests LogQueue through a sink that records each line and the thread writing it, and can block
 * until released. The first test checks that every line arrives in order, on one thread that is
 * not the caller's. The second holds the writer to show that Push returns false rather than
 * blocking, and that the count of refused lines is written as a note.
 */
#include "service/http/log_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qs {
namespace {

// A sink that holds its first write until released, as a console with a selection in it does.
class HeldSink {
 public:
  // Records the line and its thread before blocking, so the test can see what reached the sink
  // while the writer is still held.
  void Write(std::string_view line) {
    std::unique_lock<std::mutex> lock(mutex_);
    lines_.emplace_back(line);
    threads_.insert(std::this_thread::get_id());
    // The wait lets go of the mutex, so lines() and threads() can be read while the writer is
    // held.
    released_.wait(lock, [this] { return open_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    released_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  std::vector<std::string> lines_;
  std::set<std::thread::id> threads_;
};

TEST(LogQueue, WritesEveryLineInOrderOnOneThreadOfItsOwn) {
  HeldSink sink;
  // Released up front: this test is about order, not holding.
  sink.Release();
  std::vector<std::string> pushed;
  {
    LogQueue queue(64, [&sink](std::string_view line) { sink.Write(line); });
    for (int i = 0; i < 500; ++i) {
      pushed.push_back("line " + std::to_string(i));
      // A writer that keeps up drops nothing, even past the capacity in all.
      if (i % 32 == 31) queue.Drain();
      EXPECT_TRUE(queue.Push(pushed.back()));
    }
  }  // the end writes what is still queued
  EXPECT_EQ(sink.lines(), pushed);
  ASSERT_EQ(sink.threads().size(), 1u);
  // One writer thread, and not the test's own, so Push never writes in the caller.
  EXPECT_NE(*sink.threads().begin(), std::this_thread::get_id());
}

TEST(LogQueue, AHeldWriterNeverHoldsACallerAndDropsAreCounted) {
  for (const bool lineAfterRelease : {true, false}) {
    SCOPED_TRACE(lineAfterRelease ? "a line after the release carries the count" : "the end says the count");
    HeldSink sink;
    {
      LogQueue queue(4, [&sink](std::string_view line) { sink.Write(line); });
      int accepted = 0;
      for (int i = 0; i < 10; ++i) accepted += queue.Push("request " + std::to_string(i)) ? 1 : 0;
      EXPECT_EQ(accepted, 4) << "the line being written counts against the capacity";
      sink.Release();
      queue.Drain();
      if (lineAfterRelease) {
        EXPECT_TRUE(queue.Push("later"));
      }
    }
    // Six of the ten were refused (10 − 4); their note comes after the accepted lines and before
    // any later line, whether a new Push or the queue's end brings it out.
    std::vector<std::string> expected{"request 0", "request 1", "request 2", "request 3", DroppedLinesNote(6)};
    if (lineAfterRelease) expected.push_back("later");
    EXPECT_EQ(sink.lines(), expected);
  }
  // The count starts one character into the note.
  EXPECT_EQ(DroppedLinesNote(1).find("1 log line dropped"), 1u) << DroppedLinesNote(1);
}

}  // namespace
}  // namespace qs
