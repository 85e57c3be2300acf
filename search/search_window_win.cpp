// The quick file search window frmSearch: a fixed, topmost window holding a strip of the
// file-search page, and the Windows side of the copy → click → type cycle.
#include "search/search_window_win.h"

#include <memory>
#include <utility>

#include "win/control_ids.h"
#include "win/dpi_win.h"
#include "win/handles_win.h"
#include "win/window_win.h"
#include "win/web_browser_win.h"
#include "search/input_win.h"
#include "search/quick_search_cycle.h"

namespace qr {
namespace {

constexpr wchar_t kCaption[] = L"网络文件搜索下载(影视,音乐,游戏,软件,视频,全集)";
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed frame, close button only
constexpr int kClientWidth = 544, kClientHeight = 91;               // pixels at 96 DPI
// The page overhangs the client area, so only a strip of it shows.
constexpr int kBrowserLeft = -80, kBrowserTop = 0, kBrowserWidth = 753, kBrowserHeight = 105;
constexpr UINT_PTR kClickTimerId = 1, kTypeTimerId = 2;

// The outer size of the window whose client area is 544 × 91 at 96 DPI, at `dpi`.
SIZE OuterSize(int dpi) {
  RECT outer{0, 0, PixelsAtDpi(kClientWidth, dpi), PixelsAtDpi(kClientHeight, dpi)};
  // Without the frame sizes the window is merely a little small; still usable.
  (void)AdjustWindowRectForDpi(&outer, kStyle, 0, dpi);
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// Where a window of `size` is centred on the primary screen.
POINT CentredOrigin(SIZE size) {
  return POINT{(GetSystemMetrics(SM_CXSCREEN) - size.cx) / 2, (GetSystemMetrics(SM_CYSCREEN) - size.cy) / 2};
}

// One timer of a window, started and stopped as one-shot steps; killed on destruction.
class WindowTimer {
 public:
  WindowTimer(HWND window, UINT_PTR id) : window_(window), id_(id) {}
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;
  ~WindowTimer() { Stop(); }
  // Starting a running timer restarts its interval.
  void Start(unsigned ms) { running_ = SetTimer(window_, id_, ms, nullptr) != 0; }
  void Stop() {
    if (!running_) return;
    running_ = false;
    // A timer already gone needs no kill.
    (void)KillTimer(window_, id_);
  }

 private:
  HWND window_;
  UINT_PTR id_;
  bool running_ = false;
};

bool RegisterSearchClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
  wc.lpszClassName = QR_SEARCH_CLASS;
  return RegisterWindowClass(wc);
}

}  // namespace

struct SearchWindow::Impl : QuickSearchWindow {
  std::wstring pageUrl;
  bool pageStarted = false;
  UniqueWindow window;
  WebBrowserHost webSearch;
  std::unique_ptr<WindowTimer> clickTimer, typeTimer;  // declared after the window: killed before it goes
  WinDesktop desktop;
  QuickSearchCycle cycle{desktop, *this};

  // The window outlives nothing of ours: it stops reaching this object before the members go.
  ~Impl() override { DetachWindow(window.get()); }

  void Show() override {
    // Shown at its last place and brought to the front; a refused foreground is not reported.
    (void)ShowWindow(window.get(), SW_SHOW);
    (void)SetForegroundWindow(window.get());
  }
  void StartTimer(QuickSearchTimer t, unsigned ms) override { Timer(t).Start(ms); }
  void StopTimer(QuickSearchTimer t) override { Timer(t).Stop(); }
  WindowTimer& Timer(QuickSearchTimer t) { return t == QuickSearchTimer::Click ? *clickTimer : *typeTimer; }

  // The page strip at `dpi`, overhanging the client area as at 96 DPI.
  void PlaceBrowser(int dpi) {
    if (!webSearch.hwnd()) return;
    // A strip that cannot move keeps its old place; the window still works.
    (void)SetWindowPos(webSearch.hwnd(), nullptr, PixelsAtDpi(kBrowserLeft, dpi), PixelsAtDpi(kBrowserTop, dpi),
                       PixelsAtDpi(kBrowserWidth, dpi), PixelsAtDpi(kBrowserHeight, dpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Moved to a screen of another scale, or the scale changed: the system's suggested rectangle
  // (it keeps a dragged window under the pointer) and the strip at the new scale.
  void OnDpiChanged(int dpi, const RECT& suggested) {
    (void)SetWindowPos(window.get(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                       suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);  // else it stays
    PlaceBrowser(dpi);
    webSearch.ZoomForDpi(dpi);
  }

  // Close step: the window, its timers and PendingKeys stay; the page starts afresh.
  void OnClose() {
    (void)webSearch.Navigate2(pageUrl);  // a page that fails to load still leaves the window hidden
    (void)ShowWindow(window.get(), SW_HIDE);
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (clickTimer) {  // set up once the window exists
      switch (message) {
        case WM_TIMER:
          if (wParam == kClickTimerId) {
            cycle.OnClickTimer();
            return 0;
          }
          if (wParam == kTypeTimerId) {
            cycle.OnTypeTimer();
            return 0;
          }
          break;
        case WM_CLOSE:
          OnClose();
          return 0;
        case kDpiChangedMessage:
          if (lParam) OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
          return 0;
        default:
          break;
      }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

SearchWindow::SearchWindow() : impl_(std::make_unique<Impl>()) {}
SearchWindow::~SearchWindow() = default;

bool SearchWindow::Load(HINSTANCE instance, std::wstring pageUrl) {
  if (impl_->window.get()) return true;
  impl_->pageUrl = std::move(pageUrl);
  if (!RegisterSearchClass(instance, WindowThunk<Impl, &Impl::Handle>)) return false;

  // Made at its 96 DPI size on the primary screen, then sized for the DPI it has there (the
  // screen's own on Windows 8.1 and later) and centred, where the clicks of the cycle go.
  const SIZE size96 = OuterSize(96);
  const POINT at96 = CentredOrigin(size96);
  // Topmost from its creation, which the load step's SetWindowPos(HWND_TOPMOST) made it later:
  // under Wine that call cost a third of the start's load steps. Topmost even when the page
  // cannot load: the window is still where the clicks and typing go.
  HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, QR_SEARCH_CLASS, kCaption, kStyle, at96.x, at96.y, size96.cx,
                              size96.cy, nullptr, nullptr, instance, impl_.get());
  if (!hwnd) return false;
  impl_->window.reset(hwnd);
  const int dpi = WindowDpi(hwnd);
  const SIZE size = OuterSize(dpi);
  const POINT at = CentredOrigin(size);
  (void)SetWindowPos(hwnd, nullptr, at.x, at.y, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);  // else the 96 DPI size stays, still centred
  impl_->clickTimer = std::make_unique<WindowTimer>(hwnd, kClickTimerId);
  impl_->typeTimer = std::make_unique<WindowTimer>(hwnd, kTypeTimerId);
  impl_->desktop.SetClipboardOwner(hwnd);

  // The strip without its control yet: LoadPage makes that once the main window shows.
  (void)impl_->webSearch.Create(hwnd, IDC_WEBSEARCH, PixelsAtDpi(kBrowserLeft, dpi), PixelsAtDpi(kBrowserTop, dpi),
                                PixelsAtDpi(kBrowserWidth, dpi), PixelsAtDpi(kBrowserHeight, dpi));  // else no page
  return true;
}

void SearchWindow::LoadPage(std::function<void()> settled) {
  if (impl_->pageStarted) return;
  impl_->pageStarted = true;
  // A page that cannot load leaves a plain strip (as under Wine); the window still works.
  if (!impl_->window.get() || !impl_->webSearch.Embed()) {
    if (settled) settled();
    return;
  }
  // Called once only, though the events come for every frame and every later page.
  auto pending = std::make_shared<std::function<void()>>(std::move(settled));
  auto once = [pending] {
    if (*pending) std::exchange(*pending, nullptr)();
  };
  const bool watched = *pending && impl_->webSearch.WatchPageEnd(once);
  if (!impl_->webSearch.Navigate2(impl_->pageUrl) || !watched) once();
}

void SearchWindow::StartQuickSearch(uint16_t hotkey) {
  if (!impl_->window.get()) return;
  LoadPage();  // pressed before the page was started: the window still shows its page
  impl_->cycle.Start(hotkey);
}

bool SearchWindow::TranslateKey(const MSG& msg) { return impl_->webSearch.TranslateKey(msg); }

HWND SearchWindow::hwnd() const { return impl_->window.get(); }

}  // namespace qr
