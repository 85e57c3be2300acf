// The main window's controls, one row each in stacking order (first on top). Creation, layout,
// tab order and the start-up test all read this one table.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <array>
#include <string_view>

#include "query/query_mode.h"
#include "win/control_ids.h"

namespace qr {

enum MainControl {
  kPicTray, kCmbType, kTxtStart, kTxtStop, kSearchButton, kCmbProvince, kCmbCity, kTxt, kCoveredBox,
  kWeb, kWebAds, kModeLabel, kLabStart, kLabStop, kCityLabel, kControlCount
};

struct MainControlSpec {
  MainControl control;
  std::u16string_view name;  // for messages and tests: "cmbType", "txt", …
  int id;
  const wchar_t* windowClass;  // QR_BROWSER_CLASS: made by its browser host
  std::u16string_view caption;
  DWORD exStyle, style;  // WS_CHILD | WS_CLIPSIBLINGS are added to every control
  int left, top, width, height;  // twips
  int tabIndex;
};

inline constexpr DWORD kPickerStyle = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
inline constexpr DWORD kBoxStyle = WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL;
inline constexpr DWORD kLabelStyle = WS_VISIBLE | SS_LEFT;

inline constexpr std::array<MainControlSpec, kControlCount> kMainControls{{
    {kPicTray, u"picTray", IDC_PICTRAY, QR_TRAY_CLASS, u"", 0, 0, 13080, 7560, 1335, 495, 14},
    {kCmbType, u"cmbType", IDC_CMBTYPE, WC_COMBOBOXW, u"", 0, kPickerStyle, 5280, 960, 1935, 300, 9},
    {kTxtStart, u"txtStart", IDC_TXTSTART, WC_EDITW, u"", WS_EX_CLIENTEDGE, kBoxStyle, 8040, 960, 1575, 270, 8},
    {kTxtStop, u"txtStop", IDC_TXTSTOP, WC_EDITW, u"", WS_EX_CLIENTEDGE, kBoxStyle, 10440, 960, 1575, 270, 7},
    {kSearchButton, u"cmdSearch", IDC_CMDSEARCH, WC_BUTTONW, u"查询", 0, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
     12120, 960, 855, 300, 6},
    {kCmbProvince, u"cmbProvince", IDC_CMBPROVINCE, WC_COMBOBOXW, u"", 0, kPickerStyle, 1080, 960, 1335, 300, 4},
    {kCmbCity, u"cmbCity", IDC_CMBCITY, WC_COMBOBOXW, u"", 0, kPickerStyle, 2520, 960, 1335, 300, 3},
    {kTxt, u"txt", IDC_TXT, WC_EDITW, u"", WS_EX_CLIENTEDGE,
     WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, 120, 1320, 12975, 7215, 2},
    // Under the result box, yet first in the tab order: the form has always had it there.
    {kCoveredBox, u"coveredBox", IDC_COVEREDBOX, WC_EDITW, u"Text1", WS_EX_CLIENTEDGE, kBoxStyle,
     480, 2280, 5055, 495, 1},
    {kWeb, u"web", IDC_WEB, QR_BROWSER_CLASS, u"", 0, 0, 2040, 1560, 495, 375, 0},
    {kWebAds, u"webads", IDC_WEBADS, QR_BROWSER_CLASS, u"", 0, 0, -60, 0, 19305, 900, 13},
    {kModeLabel, u"modeLabel", IDC_MODELABEL, WC_STATICW, u"查询方式", 0, kLabelStyle, 4440, 1020, 1095, 255, 12},
    {kLabStart, u"labStart", IDC_LABSTART, WC_STATICW, u"出发地", 0, kLabelStyle, 7320, 1020, 735, 255, 11},
    {kLabStop, u"labStop", IDC_LABSTOP, WC_STATICW, kStopCaption, 0, kLabelStyle, 9720, 1020, 735, 255, 10},
    {kCityLabel, u"cityLabel", IDC_CITYLABEL, WC_STATICW, u"城市选择", 0, kLabelStyle, 240, 1020, 735, 255, 5},
}};

// Rows are indexed by their control.
static_assert([] {
  for (size_t i = 0; i < kMainControls.size(); ++i)
    if (kMainControls[i].control != static_cast<MainControl>(i)) return false;
  return true;
}());

inline bool IsPicker(const MainControlSpec& spec) {
  return std::wstring_view(spec.windowClass) == WC_COMBOBOXW;
}

}  // namespace qr
