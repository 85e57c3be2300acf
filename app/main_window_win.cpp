// frmMain: window creation, control placement at the window's DPI, and its window procedure.
#include "app/main_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "win/control_ids.h"
#include "win/dpi_win.h"
#include "win/window_win.h"
#include "app/control_colours.h"
#include "app/font_choice.h"
#include "app/form_keys.h"
#include "app/layout.h"
#include "app/time_marks_win.h"
#include "base/codepage_win.h"
#include "query/query_mode.h"
#include "shell/tray_callback.h"

namespace qr {
namespace {

constexpr wchar_t kCaption[] = L"青禾乘车宝";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr int kComboListPixels = 300;  // the dropped list below a picker, at 96 DPI
constexpr UINT_PTR kTrayRetryTimer = 0x7101;

bool RegisterClasses(HINSTANCE instance, WNDPROC mainProc, WNDPROC trayProc) {
  WNDCLASSEXW wc{};
  wc.lpfnWndProc = mainProc;
  wc.hInstance = instance;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                           LR_DEFAULTCOLOR | LR_SHARED));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_DEFAULTCOLOR | LR_SHARED));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = QR_MAIN_CLASS;
  if (!RegisterWindowClass(wc)) return false;

  WNDCLASSEXW tray{};
  tray.lpfnWndProc = trayProc;
  tray.hInstance = instance;
  tray.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  tray.lpszClassName = QR_TRAY_CLASS;
  return RegisterWindowClass(tray);
}

int CALLBACK AddFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM list) {
  try {
    reinterpret_cast<std::vector<std::u16string>*>(list)->push_back(U(font->lfFaceName));
  } catch (const std::exception&) {
    return 0;  // no memory: the faces listed so far
  }
  return 1;
}

// The faces that can show Chinese, under the names the system lists them by: the program's own
// faces, each asked by name, and every such face only where a role finds none of its own.
std::vector<std::u16string> InstalledChineseFaces() {
  std::vector<std::u16string> faces;
  UniqueScreenDc dc(GetDC(nullptr));
  if (!dc) return faces;
  LOGFONTW want{};
  want.lfCharSet = GB2312_CHARSET;
  for (std::u16string_view name : PreferredFaceNames()) {
    if (name.size() >= LF_FACESIZE) continue;
    const std::wstring w = W(name);
    std::copy(w.c_str(), w.c_str() + w.size() + 1, want.lfFaceName);
    (void)EnumFontFamiliesExW(dc.get(), &want, AddFace, reinterpret_cast<LPARAM>(&faces), 0);  // the last callback's answer
  }
  if (HasPreferredFaces(faces)) return faces;
  faces.clear();
  want.lfFaceName[0] = L'\0';
  (void)EnumFontFamiliesExW(dc.get(), &want, AddFace, reinterpret_cast<LPARAM>(&faces), 0);
  return faces;
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance) : instance_(instance) {}

MainWindow::~MainWindow() {
  DetachWindow(hwnd_);
  DetachWindow(controls_[kPicTray]);
}

bool MainWindow::LoadAndShow() {
  if (!CreateWindowAndControls()) return false;
  TimeMark("controls made");
  RunLoadSequence();
  // Centred on the screen the window opens on.
  RECT outer{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetWindowRect(hwnd_, &outer) &&
      GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& work = monitor.rcWork;
    const int w = outer.right - outer.left, h = outer.bottom - outer.top;
    // A window larger than the screen keeps its caption on screen.
    const int x = work.left + std::max(0L, (work.right - work.left - w) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - h) / 2);
    (void)SetWindowPos(hwnd_, nullptr, x, y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);  // else it stays where it is
  }
  // Sized before it shows, so that showing it changes nothing inside.
  ApplyResizeRule();
  TimeMark("placed");
  (void)ShowWindow(hwnd_, SW_SHOWNORMAL);  // returns the previous visibility
  TimeMark("shown");
  if (!PostMessageW(hwnd_, kNameControlsMessage, 0, 0)) NameControlsAndFocus();  // refused only with a full queue
  // The browser controls cost as much as the rest of the start together, and the tray icon and
  // the hidden search window are not needed to see the window, so it shows without them; a
  // refused timer makes them now.
  if (!SetTimer(hwnd_, kLoadPagesTimer, USER_TIMER_MINIMUM, nullptr)) LoadPages();
  TimeMark("start done");
  return true;
}

void MainWindow::StartTrayRetries() {
  // A refused timer leaves the icon to the next "TaskbarCreated".
  if (!SetTimer(hwnd_, kTrayRetryTimer, kTrayRetryMs, nullptr)) trayRetriesLeft_ = 0;
}

void MainWindow::RetryTrayIcon() {
  if (tray_.TryAdd() || --trayRetriesLeft_ <= 0) {
    trayRetriesLeft_ = 0;
    (void)KillTimer(hwnd_, kTrayRetryTimer);  // our own live timer
  }
}

bool MainWindow::CreateWindowAndControls() {
  if (!RegisterClasses(instance_, WindowThunk<MainWindow, &MainWindow::HandleMessage>,
                       WindowThunk<MainWindow, &MainWindow::HandleTrayMessage>))
    return false;
  hwnd_ = CreateWindowExW(0, QR_MAIN_CLASS, kCaption, kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                          nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;
  TimeMark("window made");
  dpi_ = WindowDpi(hwnd_);
  RECT outer{0, 0, TwipsToPixels(kMainClientWidthTwips, dpi_), TwipsToPixels(kMainClientHeightTwips, dpi_)};
  if (AdjustWindowRectForDpi(&outer, kStyle, 0, dpi_))
    (void)SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);  // else the default size stays
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  // An elevated copy would not hear the shell (a process of lower integrity) announce a new taskbar.
  if (taskbarCreated_) (void)ChangeWindowMessageFilterEx(hwnd_, taskbarCreated_, MSGFLT_ALLOW, nullptr);  // else as before
  handCursor_ = static_cast<HCURSOR>(LoadImageW(instance_, MAKEINTRESOURCEW(IDC_HAND_POINTER),
                                                IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  MakeFonts();
  for (const MainControlSpec& spec : kMainControls) CreateControl(spec.control, PlaceOf(spec.control));
  // Nor the icon's callbacks, which come as mouse moves to the tray receiver.
  if (controls_[kPicTray])
    (void)ChangeWindowMessageFilterEx(controls_[kPicTray], WM_MOUSEMOVE, MSGFLT_ALLOW, nullptr);  // as above
  // Stacking order: each control right under the one before it; labels end up at the bottom.
  HWND above = HWND_TOP;
  for (HWND control : controls_) {
    if (!control) continue;
    (void)SetWindowPos(control, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = control;
  }
  web_.OnDocumentComplete([this](const Page& document) { ExtractQueryResult(document); });
  return true;
}

void MainWindow::NameControlsAndFocus() {
  if (accessibleNames_) return;  // once
  accessibleNames_.emplace();
  const std::u16string cities = TextOf(controls_[kCityLabel]);
  // The two pickers share one label: each says which half of the choice it is.
  (void)accessibleNames_->Set(controls_[kCmbProvince], W(cities + u" 省份"));
  (void)accessibleNames_->Set(controls_[kCmbCity], W(cities + u" 城市"));
  (void)accessibleNames_->Set(controls_[kCmbType], W(TextOf(controls_[kModeLabel])));
  (void)accessibleNames_->Set(controls_[kTxtStart], W(TextOf(controls_[kLabStart])));
  (void)accessibleNames_->Set(controls_[kTxtStop], W(TextOf(controls_[kLabStop])));
  (void)accessibleNames_->Set(controls_[kTxt], L"查询结果");
  if (controls_[kTxtStart]) (void)SetFocus(controls_[kTxtStart]);
}

void MainWindow::RememberFocus() {
  HWND focus = GetFocus();
  if (focus && IsChild(hwnd_, focus)) savedFocus_ = focus;
}

bool MainWindow::RestoreFocus() {
  if (!savedFocus_ || !IsChild(hwnd_, savedFocus_) || !IsWindowVisible(savedFocus_) || !IsWindowEnabled(savedFocus_))
    return false;
  (void)SetFocus(savedFocus_);  // returns the previous focus
  return true;
}

LRESULT MainWindow::StaticColours(HDC dc, HWND control) {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  const bool high = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                    (contrast.dwFlags & HCF_HIGHCONTRASTON);
  wchar_t cls[16] = {};
  const bool box = GetClassNameW(control, cls, ARRAYSIZE(cls)) && lstrcmpiW(cls, WC_EDITW) == 0;
  const ControlColours colours = ColoursFor(box ? ColourKind::ReadOnlyBox : ColourKind::Label, high);
  (void)SetTextColor(dc, GetSysColor(colours.text));
  (void)SetBkColor(dc, GetSysColor(colours.background));
  // Labels lie on the form's own surface.
  if (!box) (void)SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(GetSysColorBrush(colours.background));
}

RECT MainWindow::PlaceOf(MainControl c) const {
  const MainControlSpec& p = kMainControls[c];
  const int x = TwipsToPixels(p.left, dpi_), y = TwipsToPixels(p.top, dpi_);
  return RECT{x, y, x + TwipsToPixels(p.width, dpi_), y + TwipsToPixels(p.height, dpi_)};
}

void MainWindow::CreateControl(MainControl c, const RECT& place) {
  const MainControlSpec& spec = kMainControls[c];
  HWND& h = controls_[c];
  // The browsers are made by their hosts.
  if (c == kWeb) {
    if (web_.Create(hwnd_, spec.id, place)) h = web_.hwnd();
    return;
  }
  if (c == kWebAds) {
    if (webAds_.Create(hwnd_, spec.id, place.left, place.top, place.right - place.left, place.bottom - place.top))
      h = webAds_.hwnd();
    return;
  }
  // A picker's window also spans its dropped list.
  const int extraHeight = IsPicker(spec) ? TwipsToPixels(kComboListPixels * 15, dpi_) : 0;
  h = CreateWindowExW(spec.exStyle, spec.windowClass, W(spec.caption).c_str(), WS_CHILD | WS_CLIPSIBLINGS | spec.style,
                      place.left, place.top, place.right - place.left, place.bottom - place.top + extraHeight,
                      hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance_,
                      c == kPicTray ? this : nullptr);  // the tray receiver's messages come to us
  if (!h) return;
  // Made at its place: only the font and a picker's closed height are its own yet.
  FitControl(c, false);
  if (c == kCmbType) {
    for (const QueryModeInfo& mode : QueryModes())
      (void)SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(mode.entry).c_str()));
  } else if (c == kTxt) {
    (void)SendMessageW(h, EM_SETLIMITTEXT, 0, 0);  // results can be long
  }
}

void MainWindow::MakeFonts() {
  if (formFace_.empty()) {
    const std::vector<std::u16string> installed = InstalledChineseFaces();
    formFace_ = W(ChooseFontFace(FontRole::Form, installed));
    resultFace_ = W(ChooseFontFace(FontRole::Result, installed));
  }
  // The form's default font is the Chinese system's, 宋体 9 pt; the result box has its own.
  uiFont_ = MakeFont(formFace_.c_str(), 9, dpi_);
  resultFont_ = MakeFont(resultFace_.c_str(), 20.25, dpi_);
}

void MainWindow::FitComboHeight(HWND combo, int height) {
  // A drop-down list's closed height follows its selection field's item height.
  RECT r{};
  if (!GetWindowRect(combo, &r)) return;
  const int diff = height - (r.bottom - r.top);
  const LRESULT item = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (diff != 0 && item != CB_ERR && item + diff > 0)
    (void)SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item + diff);
}

void MainWindow::PlaceControls() {
  for (int c = 0; c < kControlCount; ++c) FitControl(static_cast<MainControl>(c), true);
}

void MainWindow::FitControl(MainControl c, bool move) {
  HWND h = controls_[c];
  if (!h) return;
  const RECT place = PlaceOf(c);
  const bool combo = IsPicker(kMainControls[c]);
  // Drawn again only where it shows already: a new control is drawn with the window.
  if (c != kPicTray && c != kWeb && c != kWebAds)
    (void)SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(c == kTxt ? resultFont_.get() : uiFont_.get()),
                       move);
  if (move) {
    const int listHeight = combo ? TwipsToPixels(kComboListPixels * 15, dpi_) : 0;
    (void)SetWindowPos(h, nullptr, place.left, place.top, place.right - place.left,
                       place.bottom - place.top + listHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (combo) {
    FitComboHeight(h, place.bottom - place.top);
    (void)SendMessageW(h, CB_SETMINVISIBLE, 20, 0);  // a refusal keeps the default
  }
}

void MainWindow::ApplyResizeRule() {
  HWND txt = controls_[kTxt];
  RECT outer{}, box{};
  if (!txt || !GetWindowRect(hwnd_, &outer) || !GetWindowRect(txt, &box)) return;
  const ResultBoxSize size = ResizeResultBox(PixelsToTwips(outer.right - outer.left, dpi_),
                                             PixelsToTwips(outer.bottom - outer.top, dpi_));
  const int width = size.width ? TwipsToPixels(*size.width, dpi_) : box.right - box.left;
  const int height = size.height ? TwipsToPixels(*size.height, dpi_) : box.bottom - box.top;
  // The first showing sends WM_SIZE too: a box already at its size is left alone, as moving it
  // costs a redraw of the showing window.
  if (width == box.right - box.left && height == box.bottom - box.top) return;
  (void)SetWindowPos(txt, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::MoveFocus(bool backwards) {
  std::vector<int> order;
  for (int c = 0; c < kControlCount; ++c) {
    HWND h = controls_[c];
    if (h && IsWindowVisible(h) && IsWindowEnabled(h) && (GetWindowLongPtrW(h, GWL_STYLE) & WS_TABSTOP))
      order.push_back(c);
  }
  if (order.empty()) return;
  std::stable_sort(order.begin(), order.end(), [](int a, int b) {
    return kMainControls[a].tabIndex < kMainControls[b].tabIndex;
  });
  HWND focus = GetFocus();
  auto current = std::find_if(order.begin(), order.end(), [&](int c) {
    return controls_[c] == focus || IsChild(controls_[c], focus);
  });
  size_t next = 0;
  if (current == order.end()) {
    next = backwards ? order.size() - 1 : 0;
  } else {
    const size_t at = static_cast<size_t>(current - order.begin());
    next = backwards ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  HWND target = controls_[order[next]];
  (void)SetFocus(target);
  if (order[next] == kTxtStart || order[next] == kTxtStop || order[next] == kCoveredBox || order[next] == kTxt)
    (void)SendMessageW(target, EM_SETSEL, 0, -1);
}

bool MainWindow::TranslateBrowserKey(const MSG& msg) {
  return webAds_.TranslateKey(msg) || search_.TranslateKey(msg);
}

bool MainWindow::PreTranslate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || !hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) return false;
  const bool ctrlOrAlt = (GetKeyState(VK_CONTROL) < 0) || (GetKeyState(VK_MENU) < 0);
  const FormKeyName key = msg.wParam == VK_TAB      ? FormKeyName::Tab
                          : msg.wParam == VK_RETURN ? FormKeyName::Enter
                                                    : FormKeyName::Other;
  const FormKeyPlace place = [&] {
    if (webAds_.Holds(msg.hwnd)) return FormKeyPlace::AdStrip;
    if (msg.hwnd == controls_[kTxt]) return FormKeyPlace::ResultBox;
    for (MainControl c : {kCmbType, kCmbProvince, kCmbCity})
      if (msg.hwnd == controls_[c] && SendMessageW(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0)) return FormKeyPlace::OpenPicker;
    return FormKeyPlace::Control;
  }();
  switch (FormKeyFor(key, GetKeyState(VK_SHIFT) < 0, ctrlOrAlt, place)) {
    case FormKeyAction::NextControl: MoveFocus(false); return true;
    case FormKeyAction::PreviousControl: MoveFocus(true); return true;
    case FormKeyAction::RunQuery: RunQuery(); return true;  // 查询 is the form's default button
    case FormKeyAction::None: break;
  }
  return false;
}

LRESULT MainWindow::HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!hwnd_) hwnd_ = hwnd;  // messages arrive before CreateWindowEx returns
  return Handle(msg, wp, lp);
}

LRESULT MainWindow::HandleTrayMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_MOUSEMOVE) {
    // The tray icon's callback arrives as a mouse move whose lParam is the notification.
    if (TrayCallbackShowsMenu(static_cast<uint32_t>(lp))) ShellMainMenu();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (taskbarCreated_ && msg == taskbarCreated_) {
    if (!trayAdded_) return 0;  // the first add is still to come, and finds the new taskbar
    // A new taskbar may still be too busy to take the icon: then retried as at start.
    if (!tray_.ReAdd() && trayRetriesLeft_ <= 0) {
      trayRetriesLeft_ = kTrayRetries;
      StartTrayRetries();
    }
    return 0;
  }
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wp), code = HIWORD(wp);
      if (id == IDC_CMBPROVINCE && code == CBN_SELCHANGE) RefillCityList();
      else if (id == IDC_CMBTYPE && code == CBN_SELCHANGE) ApplyQueryMode();
      else if (id == IDC_CMDSEARCH && code == BN_CLICKED) RunQuery();
      return 0;
    }
    case WM_SETCURSOR: {
      const HWND over = reinterpret_cast<HWND>(wp);
      if (handCursor_ && over && (over == controls_[kCmbProvince] || over == controls_[kCmbCity])) {
        (void)SetCursor(handCursor_);  // returns the previous cursor
        return TRUE;
      }
      break;
    }
    case WM_CTLCOLORSTATIC: return StaticColours(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_ACTIVATE:
      // As a dialog does: the focus goes back to the control it left, not to the window itself.
      if (LOWORD(wp) == WA_INACTIVE) {
        RememberFocus();
        break;
      }
      if (!HIWORD(wp) && RestoreFocus()) return 0;  // not while minimised
      break;
    case WM_SHOWWINDOW:
      if (!wp) RememberFocus();
      break;
    case WM_SIZE: ApplyResizeRule(); return 0;
    case kLoadAdPageMessage: LoadAdPage(); return 0;
    case kNameControlsMessage: NameControlsAndFocus(); return 0;
    case WM_TIMER:
      if (wp == kAdPageTimer) {
        LoadAdPage();
        return 0;
      }
      if (wp == kLoadPagesTimer) {
        TimeMark("painted (first timer)");
        LoadPages();
        TimeMark("pages made");
        WriteTimeMarks();
        return 0;
      }
      if (wp != kTrayRetryTimer) break;
      RetryTrayIcon();
      return 0;
    case WM_CLOSE:
      // Closing only hides; the tray menu brings the window back.
      RememberFocus();
      (void)ShowWindow(hwnd_, SW_HIDE);
      return 0;
    case WM_QUERYENDSESSION: return TRUE;  // shutdown and log-off are let through
    case WM_ENDSESSION:
      // A tray program is mostly ended by log-off or shutdown, not by its exit command: the same
      // save keeps the user's choices. A cancelled log-off (wp FALSE) writes nothing.
      if (wp) {
        IniFileProfile profile(iniPath_);
        SaveSettings(*this, profile);
      }
      return 0;
    case kDpiChangedMessage: {
      dpi_ = HIWORD(wp);
      const RECT* suggested = reinterpret_cast<const RECT*>(lp);
      // The controls use the old fonts until PlaceControls hands them the new ones.
      UniqueFont oldUi = std::move(uiFont_), oldResult = std::move(resultFont_);
      MakeFonts();
      (void)SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      PlaceControls();
      ApplyResizeRule();
      webAds_.ZoomForDpi(dpi_);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

}  // namespace qr
