// The child window class every browser (the query browser and the visible strips) lives in.
#pragma once
#include <windows.h>

namespace qr {

// Receives the messages of one browser host window; unhandled ones return DefWindowProc's result.
class BrowserWindowHandler {
 public:
  virtual ~BrowserWindowHandler() = default;
  virtual LRESULT OnBrowserMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) = 0;
};

// Creates a child of class QR_BROWSER_CLASS at the pixel rectangle; `handler` must outlive it.
HWND CreateBrowserWindow(HWND parent, int id, const RECT& place, bool visible,
                         BrowserWindowHandler* handler);

}  // namespace qr
