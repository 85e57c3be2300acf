// frmMain's load sequence, the tray menu's commands and the settings the window holds.
#include "app/main_window_win.h"

#include <exception>
#include <utility>

#include "app/control_ids.h"
#include "base/codepage_win.h"
#include "query/catalogue.h"
#include "settings/endpoints.h"

namespace qr {
namespace {

constexpr wchar_t kCaptionSuffix[] = L" Ctrl+Q快速搜索网络文件 Ctrl+W快速上网";

// One step of the load sequence: whatever fails inside is skipped and the sequence goes on.
template <typename F>
void Step(F&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

void MainWindow::RunLoadSequence() {
  // The hosts are configuration of this program, needed from step 1 on.
  Step([&] { endpoints_ = ReadEndpoints(IniFileProfile(IniPath())); });
  // 1. The quick-search window, hidden.
  Step([&] { (void)search_.Load(instance_, W(u"http://" + endpoints_.search + kFileSearchPath)); });
  // 2.
  Step([&] { iniPath_ = IniPath(); });
  // 3.
  Step([&] { modifierNames_ = DefaultModifierNames(); });
  // 4. The tip is the caption as it is now, before the hotkey hint is appended.
  Step([&] {
    wchar_t caption[128] = {};
    (void)GetWindowTextW(hwnd_, caption, ARRAYSIZE(caption));  // an empty tip if it fails
    const HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICONSM));
    tray_.Fill(controls_[kPicTray], icon, caption);
  });
  // 5. Bounded retries inside; a refused icon leaves the program without one.
  Step([&] { (void)tray_.Add(); });
  // 6.
  Step([&] {
    (void)windowProc_.Install(hwnd_, [this] { StartQuickSearch(); }, [this] { OpenPortalPage(); });
  });
  // 7. The catalogue is fixed data of the core; nothing to store at run time.
  Step([&] { (void)Catalogue(); });
  // 8.
  Step([&] {
    for (const std::u16string& item : ProvinceItems())
      (void)SendMessageW(controls_[kCmbProvince], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
  });
  // 9. Each value alone; selecting a province refills the cities before the city is restored.
  Step([&] {
    const IniFileProfile profile(iniPath_);
    RestoreSettings(*this, profile);
  });
  // 10.
  Step([&] { (void)SetWindowTextW(controls_[kTxt], L""); });
  // 11. An unregistrable hotkey is simply absent.
  Step([&] { RegisterHotkeyText(hwnd_, 1, L"CTRL+Q, ", modifierNames_); });
  Step([&] { RegisterHotkeyText(hwnd_, 2, L"CTRL+W, ", modifierNames_); });
  // 12.
  Step([&] {
    wchar_t caption[128] = {};
    (void)GetWindowTextW(hwnd_, caption, ARRAYSIZE(caption));
    (void)SetWindowTextW(hwnd_, (std::wstring(caption) + kCaptionSuffix).c_str());
  });
  // 13. Nothing waits for the ad page.
  Step([&] { (void)webAds_.Navigate2(W(u"http://" + endpoints_.ad + kAdPath)); });
}

void MainWindow::StartQuickSearch() { search_.StartQuickSearch(); }

void MainWindow::OpenPortalPage() { OpenPortal(W(endpoints_.portal)); }

void MainWindow::ShellMainMenu() {
  switch (ShowTrayMenu(hwnd_)) {
    case qr::kCmdShow: (void)ShowWindow(hwnd_, SW_SHOW); break;
    case qr::kCmdSearch: StartQuickSearch(); break;
    case qr::kCmdPortal: OpenPortalPage(); break;
    case qr::kCmdExit: ExitSequence(); break;
    default: break;
  }
}

void MainWindow::ExitSequence() {
  if (!ConfirmExit(hwnd_)) return;
  Step([&] { UnregisterHotkeys(hwnd_); });
  Step([&] { windowProc_.Restore(); });
  Step([&] { tray_.Remove(); });
  Step([&] {
    IniFileProfile profile(iniPath_);
    SaveSettings(*this, profile);
  });
  ExitProcess(0);
}

HWND MainWindow::ListOf(SettingKey key) const {
  switch (key) {
    case SettingKey::Type: return controls_[kCmbType];
    case SettingKey::Province: return controls_[kCmbProvince];
    case SettingKey::City: return controls_[kCmbCity];
    default: return nullptr;
  }
}

HWND MainWindow::BoxOf(SettingKey key) const {
  return key == SettingKey::Start ? controls_[kTxtStart] : key == SettingKey::Stop ? controls_[kTxtStop] : nullptr;
}

int MainWindow::ItemCount(SettingKey list) const {
  HWND h = ListOf(list);
  const LRESULT n = h ? SendMessageW(h, CB_GETCOUNT, 0, 0) : CB_ERR;
  return n == CB_ERR ? 0 : static_cast<int>(n);
}

int MainWindow::SelectedIndex(SettingKey list) const {
  HWND h = ListOf(list);
  return h ? static_cast<int>(SendMessageW(h, CB_GETCURSEL, 0, 0)) : -1;
}

void MainWindow::Select(SettingKey list, int index) {
  HWND h = ListOf(list);
  if (!h) return;
  // CB_SETCURSEL does not notify; run the handler as a user's choice would.
  (void)SendMessageW(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);  // -1 answers CB_ERR by design
  if (list == SettingKey::Type) ApplyQueryMode();
  if (list == SettingKey::Province) RefillCityList();
}

std::u16string MainWindow::Text(SettingKey box) const { return TextOf(BoxOf(box)); }

void MainWindow::SetText(SettingKey box, std::u16string_view text) {
  if (HWND h = BoxOf(box)) (void)SetWindowTextW(h, W(text).c_str());
}

}  // namespace qr
