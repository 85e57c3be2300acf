// A visible browser strip (the ad strip, the file-search page): hosts the system WebBrowser
// control in place where it can be created; where it cannot (or cannot render, as under Wine) the
// strip stays a plain area. Never a dialog, a hang or a crash.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace qr {

class WebBrowserHost {
 public:
  WebBrowserHost();
  ~WebBrowserHost();
  WebBrowserHost(const WebBrowserHost&) = delete;
  WebBrowserHost& operator=(const WebBrowserHost&) = delete;

  // Creates the child host window at the given pixel rectangle of `parent`, a plain strip until
  // Embed: the control is made apart from the window, so that a window can show before it.
  bool Create(HWND parent, int id, int x, int y, int width, int height);
  // Makes the WebBrowser control and activates it in the strip, starting OLE on this thread for
  // as long as the host lives; once only. False when there is no strip or no control: the strip
  // stays a plain area.
  bool Embed();
  // Starts loading and returns at once; false when the control is not available (not embedded).
  bool Navigate2(const std::wstring& url);
  // From now on, `ended` is called on this thread each time a page (or a frame of it) has loaded
  // or failed to. False, and never a call, when there is no control or it offers no such events.
  bool WatchPageEnd(std::function<void()> ended);
  // Gives a keyboard message for the strip's windows to the page first, as the message loop must
  // for the page's own keys (Tab, Backspace, Delete, Ctrl+V) to work; true when the page used it
  // and the message must go no further. The browser's own commands (PageMayHaveKey) and Ctrl+wheel
  // zoom are taken here and go nowhere.
  bool TranslateKey(const MSG& msg);
  // The page's zoom follows the display's scale: `dpi` as a percentage of 96.
  void ZoomForDpi(int dpi);
  // Whether `window` is the strip's window or one inside it (the page's own windows).
  bool Holds(HWND window) const;
  HWND hwnd() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qr
