// The quick file search window frmSearch: a small topmost window showing a strip of the file-search
// page, and the copy → click → type cycle of StartQuickSearch.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qr {

class SearchWindow {
 public:
  SearchWindow();
  ~SearchWindow();
  SearchWindow(const SearchWindow&) = delete;
  SearchWindow& operator=(const SearchWindow&) = delete;

  // The LoadSearchWindow step: creates the window hidden, centred and topmost, its page strip
  // still plain. False when the window could not be created.
  bool Load(HINSTANCE instance, std::wstring pageUrl);
  // The page: makes the strip's browser control and navigates it to the page address; once only
  // (later calls do nothing). `settled` is called once, on this thread, when the page has loaded or
  // failed to, or at once when there is nothing to wait for: no page, or no events to say so.
  void LoadPage(std::function<void()> settled = {});
  // Ctrl+C to the focused window (waited for) once `hotkey` (its key code; 0 from the menu) and the
  // modifiers are let go, show the window, start the 500 ms step. The page is loaded first if it
  // was not yet.
  void StartQuickSearch(uint16_t hotkey = 0);
  // The page's keyboard accelerators, for the message loop (WebBrowserHost::TranslateKey).
  bool TranslateKey(const MSG& msg);
  HWND hwnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qr
