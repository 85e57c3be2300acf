// The floor of the start-up benchmark: the main window's own look and nothing else. The same
// manifest (Common Controls 6), class registration, caption, size, fonts and native controls from
// the program's control table, the pickers filled from the catalogue, then shown. No settings, tray
// icon, hotkeys, search window or browsers: what the program adds to this is its own cost.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/layout.h"
#include "app/main_window_controls_win.h"
#include "app/time_marks_win.h"
#include "base/codepage_win.h"
#include "catalogue/catalogue.h"
#include "query/query_mode.h"
#include "win/dpi_win.h"

namespace {

constexpr wchar_t kClass[] = L"QrControlsWindow";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr UINT_PTR kPaintedTimer = 1;

LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // A timer comes after the first painting, as the program's marks it.
  if (msg == WM_TIMER && wp == kPaintedTimer) {
    (void)KillTimer(h, kPaintedTimer);  // once
    qr::TimeMark("painted (first timer)");
    qr::WriteTimeMarks();
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}

void Fill(HWND combo, const std::vector<std::u16string>& items) {
  for (const std::u16string& item : items)
    (void)SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(qr::W(item).c_str()));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The same marks as the program's where it has the same point.
  qr::TimeMark("main");
  INITCOMMONCONTROLSEX record{sizeof record, ICC_USEREX_CLASSES};
  (void)InitCommonControlsEx(&record);  // the classes used here are registered either way
  qr::TimeMark("common controls");
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kClass;
  if (!RegisterClassW(&wc)) return 1;
  // Sizes at 96 DPI, the rig's.
  RECT outer{0, 0, qr::TwipsToPixels(qr::kMainClientWidthTwips, 96), qr::TwipsToPixels(qr::kMainClientHeightTwips, 96)};
  (void)AdjustWindowRect(&outer, kStyle, FALSE);  // a failure leaves the client size
  HWND main = CreateWindowExW(0, kClass, L"青禾乘车宝", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                              outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  if (!main) return 1;
  qr::TimeMark("window made");
  const qr::UniqueFont ui = qr::MakeFont(L"宋体", 9, 96), result = qr::MakeFont(L"黑体", 20.25, 96);
  for (const qr::MainControlSpec& spec : qr::kMainControls) {
    // Left out: the program's own windows (tray receiver, browser hosts), empty until it uses them.
    const bool own = std::wstring_view(spec.windowClass) == QR_TRAY_CLASS ||
                     std::wstring_view(spec.windowClass) == QR_BROWSER_CLASS;
    if (own) continue;
    const int x = qr::TwipsToPixels(spec.left, 96), y = qr::TwipsToPixels(spec.top, 96);
    const int h = qr::TwipsToPixels(spec.height, 96) + (qr::IsPicker(spec) ? 300 : 0);
    HWND c = CreateWindowExW(spec.exStyle, spec.windowClass, qr::W(spec.caption).c_str(),
                             WS_CHILD | WS_CLIPSIBLINGS | spec.style, x, y, qr::TwipsToPixels(spec.width, 96), h, main,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(spec.id)), instance, nullptr);
    if (!c) continue;
    (void)SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>((spec.control == qr::kTxt ? result : ui).get()), FALSE);
  }
  qr::TimeMark("controls made");
  Fill(GetDlgItem(main, IDC_CMBTYPE), [] {
    std::vector<std::u16string> modes;
    for (const qr::QueryModeInfo& mode : qr::QueryModes()) modes.emplace_back(mode.entry);
    return modes;
  }());
  const std::vector<std::u16string> provinces = qr::ProvinceItems();
  Fill(GetDlgItem(main, IDC_CMBPROVINCE), provinces);
  if (!provinces.empty()) Fill(GetDlgItem(main, IDC_CMBCITY), qr::CityItemsFor(provinces.front()));
  for (int id : {IDC_CMBTYPE, IDC_CMBPROVINCE, IDC_CMBCITY})
    (void)SendDlgItemMessageW(main, id, CB_SETCURSEL, 0, 0);  // an empty list answers CB_ERR
  qr::TimeMark("pickers filled");
  (void)ShowWindow(main, show);
  qr::TimeMark("shown");
  if (!SetTimer(main, kPaintedTimer, USER_TIMER_MINIMUM, nullptr)) qr::WriteTimeMarks();  // without the last mark
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    (void)TranslateMessage(&msg);  // tells only whether a character was made
    (void)DispatchMessageW(&msg);  // the window procedure's result is of no use here
  }
  return 0;
}
