// Window classes and control ids of the program's windows. The end-to-end test driver finds the
// windows and controls by these, never by localized captions.
#pragma once

#define QR_MAIN_CLASS L"QingheRideMain"
#define QR_SEARCH_CLASS L"QingheRideSearch"
#define QR_TRAY_CLASS L"QingheRideTray"        /* picTray: receives the tray icon's callbacks */
#define QR_BROWSER_CLASS L"QingheRideBrowser"  /* host window of an embedded browser */

enum QrControlId {
  IDC_PICTRAY = 1001,
  IDC_CMBTYPE = 1002,
  IDC_TXTSTART = 1003,
  IDC_TXTSTOP = 1004,
  IDC_CMDSEARCH = 1005,
  IDC_CMBPROVINCE = 1006,
  IDC_CMBCITY = 1007,
  IDC_TXT = 1008,
  IDC_COVEREDBOX = 1009,
  IDC_WEB = 1010,
  IDC_WEBADS = 1011,
  IDC_MODELABEL = 1012,
  IDC_LABSTART = 1013,
  IDC_LABSTOP = 1014,
  IDC_CITYLABEL = 1015,
  IDC_WEBSEARCH = 1020,
};

/* Resource ids. */
#define IDI_APP 1
#define IDC_HAND_POINTER 101
