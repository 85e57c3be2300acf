// Tells when a WebBrowser control's page has finished loading or failed to (its DocumentComplete and
// NavigateError events) and refuses every new window the page asks for (NewWindow2/3). The
// connection is undone when the owner goes.
#pragma once
#include <windows.h>
#include <exdisp.h>

#include <functional>
#include <utility>

#include "win/handles_win.h"

namespace qr {

class PageEndEvents {
 public:
  PageEndEvents() = default;
  PageEndEvents(const PageEndEvents&) = delete;
  PageEndEvents& operator=(const PageEndEvents&) = delete;
  PageEndEvents(PageEndEvents&& other) noexcept
      : point_(std::move(other.point_)), cookie_(std::exchange(other.cookie_, 0)) {}
  PageEndEvents& operator=(PageEndEvents&& other) noexcept {
    if (this != &other) {
      Disconnect();
      point_ = std::move(other.point_);
      cookie_ = std::exchange(other.cookie_, 0);
    }
    return *this;
  }
  ~PageEndEvents() { Disconnect(); }

  // Calls `ended` on this thread each time a page of `browser` (or a frame of it) has loaded or
  // failed to (`ended` may be empty). False when the control offers no events.
  static bool Connect(IWebBrowser2* browser, std::function<void()> ended, PageEndEvents& out);
  void Disconnect() noexcept;
  explicit operator bool() const noexcept { return cookie_ != 0; }

 private:
  ComRef<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace qr
