// frmMain: the query row under the ad strip, the result box, the hidden query browser and the
// hidden tray receiver; its load sequence wires every other part together.
#pragma once
#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/main_window_controls_win.h"
#include "companion/companion_win.h"
#include "win/accessible_names_win.h"
#include "win/web_browser_win.h"
#include "win/handles_win.h"
#include "query/query_browser_win.h"
#include "query/query_mode.h"
#include "search/search_window_win.h"
#include "settings/settings_win.h"
#include "shell/hotkey_text.h"
#include "shell/hotkeys_win.h"
#include "shell/tray_win.h"

namespace qr {

class MainWindow final : private SettingsForm {
 public:
  explicit MainWindow(HINSTANCE instance);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window hidden, runs the load sequence, then shows it centred; the two pages
  // follow once it has been painted (LoadPages).
  bool LoadAndShow();
  // Keyboard messages for the hosted pages (the ad strip, the quick search page) go to the page
  // first; true when the page used `msg`.
  bool TranslateBrowserKey(const MSG& msg);
  // Keyboard handling of the form (Tab order, Enter presses 查询); true when `msg` was used.
  bool PreTranslate(const MSG& msg);
 private:
  // Shows the tray menu and runs the chosen command.
  void ShellMainMenu();
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT HandleTrayMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  bool CreateWindowAndControls();
  void CreateControl(MainControl c, const RECT& place);
  // Every control at its place at the window's DPI, with its font (after a change of DPI).
  void PlaceControls();
  // One control's font and, for a picker, its closed height; `move` also places it and redraws.
  void FitControl(MainControl c, bool move);
  void MakeFonts();
  RECT PlaceOf(MainControl c) const;
  void FitComboHeight(HWND combo, int height);
  void ApplyResizeRule();
  // The load sequence's steps, in the order they run; each is skipped alone when it fails.
  enum class LoadStep {
    ReadEndpoints,
    PrepareCompanionService,
    LoadSearchWindow,
    BuildIniPath,
    FillModifierNames,
    FillTrayIconData,
    InstallWindowProc,
    FillCatalogue,
    FillProvinceList,
    RestoreSettings,
    EmptyResultBox,
    RegisterHotkeys,
    AppendCaptionHint,
  };
  void RunLoadSequence();
  void RunLoadStep(LoadStep step);
  // What showing the window does not need, once: the tray icon, and the browser controls of the
  // quick-search window and the ad strip, made and navigated; right after the window's first
  // painting, or at once when a command needs them earlier.
  void LoadPages();
  // Set as the window shows: timers come after painting and input, so the pages are made once the
  // window is on screen and whatever waited for it has been answered.
  static constexpr UINT_PTR kLoadPagesTimer = 0x7103;
  // The ad strip's page, once: after the quick-search page has settled, so that the two never
  // load at the same time.
  void LoadAdPage();
  static constexpr UINT kLoadAdPageMessage = WM_APP + 2;
  // Should the quick-search page never say that it has settled, the ad strip waits no longer.
  static constexpr UINT_PTR kAdPageTimer = 0x7102;
  static constexpr UINT kAdPageWaitMs = 3000;
  void MoveFocus(bool backwards);
  void RetryTrayIcon();
  void StartTrayRetries();
  // Screen readers' names for the pickers and boxes, from the labels' captions as they are now;
  // then the keyboard focus goes to the first box. Posted as the window shows: the names need
  // COM (OLE and the accessibility service cost milliseconds before the window could show), and
  // a posted message comes before painting and input, so a screen reader that follows the focus
  // hears the box by its name.
  void NameControlsAndFocus();
  static constexpr UINT kNameControlsMessage = WM_APP + 3;
  // The control that had the keyboard focus, kept while the window is inactive or hidden and given
  // the focus again when it comes back.
  void RememberFocus();
  bool RestoreFocus();
  // Labels and read-only boxes in the system's colours, readable in high-contrast themes too.
  LRESULT StaticColours(HDC dc, HWND control);

  // The query row's handlers.
  void RefillCityList();
  void ApplyQueryMode();
  void RunQuery();
  void ExtractQueryResult(const Page& document);
  std::optional<QueryMode> SelectedQueryMode() const;
  std::u16string TextOf(HWND window) const;
  std::u16string SelectedItemText(HWND combo) const;

  // Tray menu commands.
  void StartQuickSearch(uint16_t hotkey = 0);
  void OpenPortalPage();
  void ExitSequence();
  void UnregisterHotkeys();

  // SettingsForm
  HWND ListOf(SettingKey key) const;
  HWND BoxOf(SettingKey key) const;
  int ItemCount(SettingKey list) const override;
  int SelectedIndex(SettingKey list) const override;
  void Select(SettingKey list, int index) override;
  std::u16string Text(SettingKey box) const override;
  void SetText(SettingKey box, std::u16string_view text) override;

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  int dpi_ = 96;
  std::array<HWND, kControlCount> controls_{};
  UniqueFont resultFont_, uiFont_;
  HCURSOR handCursor_ = nullptr;
  UINT taskbarCreated_ = 0;
  int trayRetriesLeft_ = 0;
  bool trayAdded_ = false;  // the first add was tried (in LoadPages)
  HWND savedFocus_ = nullptr;
  std::wstring formFace_, resultFace_;  // chosen once from the installed faces
  std::optional<AccessibleNames> accessibleNames_;  // made once the window shows
  bool pagesLoaded_ = false;
  bool adPageLoaded_ = false;

  Endpoints endpoints_;
  std::wstring iniPath_;
  ModifierNames modifierNames_;
  SearchWindow search_;
  TrayIcon tray_;
  HotkeyRegistration quickSearchKey_, portalKey_;
  HotkeyWindowProc windowProc_;
  QueryBrowser web_;
  WebBrowserHost webAds_;
  // The bundled service, started at the first query the default host refuses; only for that host.
  std::unique_ptr<CompanionService> companion_;
};

}  // namespace qr
