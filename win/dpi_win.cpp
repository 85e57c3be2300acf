#include "win/dpi_win.h"

#include <cmath>

#include "win/handles_win.h"
#include "base/dpi.h"

namespace qr {
namespace {

template <typename F>
F ModuleFunction(HMODULE module, const char* name) {
  return module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

template <typename F>
F User32Function(const char* name) {
  return ModuleFunction<F>(GetModuleHandleW(L"user32.dll"), name);
}

int PerWindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  return getDpi && window ? static_cast<int>(getDpi(window)) : 0;
}

int MonitorDpi(HWND window) {
  // shcore.dll exists from Windows 8.1 on and is loaded here, not imported: the exe must start on 7.
  // From System32 only; Windows 7 without the search-path update refuses the flag, and has no
  // shcore.dll either.
  static const UniqueModule shcore(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpi = ModuleFunction<GetDpiForMonitorFn>(shcore.get(), "GetDpiForMonitor");
  if (!getDpi || !window) return 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI: the scale the user chose for that screen
  UINT x = 0, y = 0;
  return SUCCEEDED(getDpi(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y))
             ? static_cast<int>(x)
             : 0;
}

int ScreenDpi() {
  const UniqueScreenDc screen(GetDC(nullptr));
  return screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
}

}  // namespace

int WindowDpi(HWND window) {
  // Each source asked only where the better ones could not tell: the monitor's loads shcore.dll,
  // a cost at start for an answer the window's own already gave.
  const int own = PerWindowDpi(window);
  const int monitor = own > 0 ? 0 : MonitorDpi(window);
  return ChooseDpi(own, monitor, own > 0 || monitor > 0 ? 0 : ScreenDpi());
}

bool AdjustWindowRectForDpi(RECT* rect, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32Function<AdjustFn>("AdjustWindowRectExForDpi");
  if (adjust) return adjust(rect, style, FALSE, exStyle, static_cast<UINT>(dpi)) != 0;
  return AdjustWindowRectEx(rect, style, FALSE, exStyle) != 0;
}

UniqueFont MakeFont(const wchar_t* face, double points, int dpi) {
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  (void)lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);  // the face names fit
  return UniqueFont(CreateFontIndirectW(&lf));
}

}  // namespace qr
