// frmMain's load sequence, the tray menu's commands and the settings the window holds.
#include "app/main_window_win.h"

#include <exception>
#include <utility>

#include "app/time_marks_win.h"
#include "base/codepage_win.h"
#include "companion/companion_plan.h"
#include "catalogue/catalogue.h"
#include "settings/endpoints.h"
#include "win/files_win.h"
#include "win/control_ids.h"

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
  // The hidden search window and the tray icon (once the step after FillTrayIconData) follow the
  // first painting (LoadPages): the window shows without waiting for either.
  static constexpr LoadStep kOrder[] = {
      LoadStep::ReadEndpoints,     LoadStep::PrepareCompanionService, LoadStep::BuildIniPath,
      LoadStep::FillModifierNames, LoadStep::FillTrayIconData,        LoadStep::InstallWindowProc,
      LoadStep::FillCatalogue,     LoadStep::FillProvinceList,        LoadStep::RestoreSettings,
      LoadStep::EmptyResultBox,    LoadStep::RegisterHotkeys,         LoadStep::AppendCaptionHint,
  };
  // The step's name in the start-up benchmark's time marks, by LoadStep.
  static constexpr const char* kMarks[] = {
      "ReadEndpoints",     "PrepareCompanionService", "LoadSearchWindow", "BuildIniPath",
      "FillModifierNames", "FillTrayIconData",        "InstallWindowProc", "FillCatalogue",
      "FillProvinceList",  "RestoreSettings",         "EmptyResultBox",   "RegisterHotkeys",
      "AppendCaptionHint",
  };
  for (const LoadStep step : kOrder) {
    Step([&] { RunLoadStep(step); });
    TimeMark(kMarks[static_cast<int>(step)]);
  }
}

void MainWindow::RunLoadStep(LoadStep step) {
  switch (step) {
    case LoadStep::ReadEndpoints:
      // The hosts are configuration of this program, needed from the search window on.
      // A mark an editor left would hide [system] from every read below.
      (void)DropUtf8Mark(IniPath());  // false also for the usual file without one
      endpoints_ = ReadEndpoints(IniFileProfile(IniPath()));
      break;
    case LoadStep::PrepareCompanionService: {
      // Started at the first query that finds nothing listening, not here: a program that never
      // queries, or whose user runs the service himself, pays nothing at start, and the service's
      // load (a whole city's feed takes seconds) overlaps with nothing the user waits for yet.
      if (!IsCompanionHost(endpoints_.bus)) break;
      companion_ = std::make_unique<CompanionService>(ExeFolder());
      CompanionService* companion = companion_.get();
      const HWND result = controls_[kTxt];
      web_.OnConnectionRefused([companion](HANDLE cancelled) { return companion->EnsureListening(cancelled); },
                               [result](const std::u16string& text) { (void)SetWindowTextW(result, W(text).c_str()); });
      break;
    }
    case LoadStep::LoadSearchWindow:  // hidden; its page follows in LoadPages
      (void)search_.Load(instance_, W(u"http://" + endpoints_.search + kFileSearchPath));
      break;
    case LoadStep::BuildIniPath:
      iniPath_ = IniPath();
      break;
    case LoadStep::FillModifierNames:
      modifierNames_ = DefaultModifierNames();
      break;
    case LoadStep::FillTrayIconData: {
      // The tip is the caption as it is now, before the hotkey hint is appended.
      wchar_t caption[128] = {};
      (void)GetWindowTextW(hwnd_, caption, ARRAYSIZE(caption));  // an empty tip if it fails
      const HICON icon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd_, GCLP_HICONSM));
      tray_.Fill(controls_[kPicTray], icon, caption);
      break;
    }
    case LoadStep::InstallWindowProc:
      (void)windowProc_.Install(
          hwnd_, [this](uint16_t key) { StartQuickSearch(key); }, [this] { OpenPortalPage(); });
      break;
    case LoadStep::FillCatalogue:
      // The catalogue is fixed data of the core; nothing to store at run time.
      (void)Catalogue();
      break;
    case LoadStep::FillProvinceList:
      for (const std::u16string& item : ProvinceItems())
        (void)SendMessageW(controls_[kCmbProvince], CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));
      break;
    case LoadStep::RestoreSettings: {
      // Each value alone; selecting a province refills the cities before the city is restored.
      const IniFileProfile profile(iniPath_);
      RestoreSettings(*this, profile);
      break;
    }
    case LoadStep::EmptyResultBox:
      (void)SetWindowTextW(controls_[kTxt], L"");
      break;
    case LoadStep::RegisterHotkeys:
      // Each hotkey alone: an unregistrable one is simply absent.
      Step([&] { quickSearchKey_ = HotkeyRegistration::RegisterHotkeyText(hwnd_, HotkeyId::QuickSearch, L"CTRL+Q, ", modifierNames_); });
      Step([&] { portalKey_ = HotkeyRegistration::RegisterHotkeyText(hwnd_, HotkeyId::Portal, L"CTRL+W, ", modifierNames_); });
      break;
    case LoadStep::AppendCaptionHint: {
      wchar_t caption[128] = {};
      (void)GetWindowTextW(hwnd_, caption, ARRAYSIZE(caption));
      (void)SetWindowTextW(hwnd_, (std::wstring(caption) + kCaptionSuffix).c_str());
      break;
    }
  }
}

void MainWindow::LoadPages() {
  if (pagesLoaded_) return;
  pagesLoaded_ = true;
  (void)KillTimer(hwnd_, kLoadPagesTimer);  // gone already when it was refused
  // The tray icon: a round trip to the shell's process, which a busy log-on makes long. One
  // attempt now; refused, the retries run from a timer. Its tip was filled in the load sequence,
  // before the caption's hotkey hint.
  Step([&] {
    trayAdded_ = true;
    trayRetriesLeft_ = tray_.TryAdd() ? 0 : kTrayRetries;
    if (trayRetriesLeft_ > 0) StartTrayRetries();
  });
  TimeMark("AddTrayIcon");
  // Nothing shows the search window before Ctrl+Q or the tray menu's command, which come here first.
  Step([&] { RunLoadStep(LoadStep::LoadSearchWindow); });
  TimeMark("LoadSearchWindow");
  // Activating a control may take the keyboard focus. Made before the window showed, the focus was
  // set after them; now the user may be typing already, so the focus goes back where it was.
  const HWND focus = GetFocus();
  // In the load sequence's order: the search page (LoadSearchWindow's), then the ad strip's,
  // whose page follows once the search page has settled: two pages loading at once would each
  // hold a network thread of their own. Nothing else waits for either page; a control that cannot
  // be made leaves a plain strip.
  const HWND window = hwnd_;
  Step([&] {
    // A refused timer leaves the wait to the page's own report.
    (void)SetTimer(hwnd_, kAdPageTimer, kAdPageWaitMs, nullptr);
    // Posted, so the ad strip never starts inside the search page's own event; refused only with
    // a full queue, when the timer follows.
    search_.LoadPage([window] { (void)PostMessageW(window, kLoadAdPageMessage, 0, 0); });
  });
  Step([&] { (void)webAds_.Embed(); });
  if (focus && GetFocus() != focus && IsWindow(focus)) (void)SetFocus(focus);  // returns the one it left
}

void MainWindow::LoadAdPage() {
  if (adPageLoaded_) return;
  adPageLoaded_ = true;
  (void)KillTimer(hwnd_, kAdPageTimer);  // gone already when it was refused
  Step([&] { (void)webAds_.Navigate2(W(u"http://" + endpoints_.ad + kAdPath)); });
}

void MainWindow::UnregisterHotkeys() {
  quickSearchKey_.reset();
  portalKey_.reset();
}

void MainWindow::StartQuickSearch(uint16_t hotkey) {
  LoadPages();  // pressed before the window was first painted
  search_.StartQuickSearch(hotkey);
}

void MainWindow::OpenPortalPage() {
  LoadPages();  // the browsers' OLE also serves the shell's own handlers of the address
  OpenPortal(W(u"http://" + endpoints_.portal + kPortalPath));
}

void MainWindow::ShellMainMenu() {
  switch (ShowTrayMenu(hwnd_)) {
    case qr::kCmdShow:
      (void)ShowWindow(hwnd_, SW_SHOW);  // returns the previous visibility
      // The menu made the hidden window the foreground one already, so no activation follows.
      (void)SetForegroundWindow(hwnd_);
      (void)RestoreFocus();
      break;
    case qr::kCmdSearch: StartQuickSearch(); break;
    case qr::kCmdPortal: OpenPortalPage(); break;
    case qr::kCmdExit: ExitSequence(); break;
    default: break;
  }
}

void MainWindow::ExitSequence() {
  if (!ConfirmExit(hwnd_)) return;
  // The owners are released in this order by hand, as the process ends right after.
  Step([&] { UnregisterHotkeys(); });
  Step([&] { windowProc_.Restore(); });
  Step([&] { tray_.Remove(); });
  Step([&] {
    IniFileProfile profile(iniPath_);
    SaveSettings(*this, profile);
  });
  Step([&] {
    if (companion_) companion_->Stop();  // only the one this program started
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
