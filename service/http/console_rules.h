// When a failed service waits for a key before its console window closes: only when the window
// would otherwise vanish with the message in it (started from a shortcut, the only process on a
// visible console) and someone can answer (stdin is that console). Never when the messages went
// to a log file or no console window shows.
#pragma once

namespace qs {

struct ConsoleFacts {
  bool logToFile = false;
  bool stdinIsConsole = false;
  unsigned processesOnConsole = 0;  // GetConsoleProcessList: 1 when this process made the console
  bool windowVisible = false;       // the console window exists and shows
};

inline bool WaitForKeyBeforeClosing(int exitCode, const ConsoleFacts& c) {
  return exitCode != 0 && !c.logToFile && c.stdinIsConsole && c.processesOnConsole == 1 && c.windowVisible;
}

inline constexpr char kPressAnyKey[] = "按任意键关闭此窗口……";

}  // namespace qs
