// Starts the bus-route service that lies beside the program when the default host does not
// answer, hidden, and stops it when the program exits. A service the user runs himself answers
// the first connection and is never touched.
#pragma once
#include <windows.h>

#include <mutex>
#include <optional>
#include <string>

#include "win/handles_win.h"

namespace qr {

class CompanionService {
 public:
  // `folder`: the program's folder, which holds qinghe-service.exe and config.ini.
  explicit CompanionService(std::wstring folder);
  ~CompanionService();
  CompanionService(const CompanionService&) = delete;
  CompanionService& operator=(const CompanionService&) = delete;

  // Asked on the query worker when the default host refused the connection. Starts the service
  // unless it runs already, and waits until it listens, the start fails, or `cancelled` is set.
  // Nothing when the address should be tried again; else the text for the result box.
  std::optional<std::u16string> EnsureListening(HANDLE cancelled);
  // Ends the service if this program started it; any thread, at exit.
  void Stop();

 private:
  std::optional<std::u16string> Start();

  const std::wstring folder_;
  std::mutex mutex_;  // the worker starts, the GUI thread stops at exit
  UniqueHandle job_;  // ends the service with the program, even when the program is killed
  UniqueHandle process_, ready_;
  std::wstring log_;
  std::u16string skippedNote_;  // [feeds] lines that were not understood
};

}  // namespace qr
