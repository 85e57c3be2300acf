/*
 * Copies the text of each shell tooltip's first tool out of the shell process. The tooltip writes
 * its text through the lpszText pointer it is handed, so the TTTOOLINFOW and the text buffer both
 * live in one page allocated inside the shell. For each tooltip the record and a zeroed text area
 * are written there, TTM_ENUMTOOLSW with index 0 fills them, and the text is read back. Any
 * tooltip that fails a step, or has no tools, is skipped.
 */
#include "tray_tips.h"

#include <commctrl.h>

#include <vector>

#include "unique_handle.h"
#include "windows_of.h"

namespace e2e {
namespace {

// One page in the shell for a tool record and its text.
class RemotePage {
 public:
  // Commits one read-write page in `process`; `at_` stays null when that fails, which get()
  // reports.
  explicit RemotePage(HANDLE process)
      : process_(process), at_(VirtualAllocEx(process, nullptr, kSize, MEM_COMMIT, PAGE_READWRITE)) {}
  RemotePage(const RemotePage&) = delete;
  RemotePage& operator=(const RemotePage&) = delete;
  ~RemotePage() {
    if (at_) (void)VirtualFreeEx(process_, at_, 0, MEM_RELEASE);  // the shell outlives the test anyway
  }
  char* get() const { return static_cast<char*>(at_); }
  static constexpr SIZE_T kSize = 4096;

 private:
  HANDLE process_;
  void* at_;
};

}  // namespace

std::map<HWND, std::wstring> ShellTooltips() {
  std::map<HWND, std::wstring> tips;
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  DWORD shell = 0;
  if (!tray || !GetWindowThreadProcessId(tray, &shell)) return tips;
  UniqueHandle process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, shell));
  if (!process) return tips;
  RemotePage page(process.get());
  if (!page.get()) return tips;
  // The tool record sits at offset 0 and the text from byte 256, leaving (4096 - 256) / 2 = 1920
  // wide characters.
  constexpr SIZE_T kTextAt = 256, kTextChars = (RemotePage::kSize - kTextAt) / sizeof(wchar_t);
  // Rewritten before each tooltip so a shorter text is not followed by the previous tooltip's
  // leftovers.
  const std::vector<wchar_t> blank(kTextChars, L'\0');
  for (HWND tip : TopWindowsOf(shell, TOOLTIPS_CLASSW)) {
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(tip, TTM_GETTOOLCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count) || count == 0) continue;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.lpszText = reinterpret_cast<LPWSTR>(page.get() + kTextAt);
    DWORD_PTR ok = 0;
    if (!WriteProcessMemory(process.get(), page.get(), &info, sizeof info, nullptr) ||
        !WriteProcessMemory(process.get(), page.get() + kTextAt, blank.data(), kTextChars * sizeof(wchar_t),
                            nullptr) ||
        !SendMessageTimeoutW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(page.get()), SMTO_ABORTIFHUNG, 2000,
                             &ok) ||
        !ok)
      continue;
    std::vector<wchar_t> text(kTextChars, L'\0');
    if (!ReadProcessMemory(process.get(), page.get() + kTextAt, text.data(), text.size() * sizeof(wchar_t), nullptr))
      continue;
    // A text that fills all 1920 characters would have no terminator; the last one is forced to
    // zero.
    text.back() = L'\0';
    tips[tip] = text.data();
  }
  return tips;
}

}  // namespace e2e
