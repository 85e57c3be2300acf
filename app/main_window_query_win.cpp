// The bus query on frmMain: city list, query mode, the request and the answer.
#include "app/main_window_win.h"

#include <cstdint>

#include "base/codepage_win.h"
#include "catalogue/catalogue.h"
#include "query/extraction.h"
#include "query/query_mode.h"

namespace qr {

std::u16string MainWindow::TextOf(HWND window) const {
  if (!window) return {};
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return U(text);
}

std::u16string MainWindow::SelectedItemText(HWND combo) const {
  const LRESULT index = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  if (index == CB_ERR) return {};
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR || length <= 0) return {};
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(got == CB_ERR ? 0 : static_cast<size_t>(got));
  return U(text);
}

std::optional<QueryMode> MainWindow::SelectedQueryMode() const {
  // The selected index as the signed 16-bit value the rules expect.
  return QueryModeAt(static_cast<int16_t>(SendMessageW(controls_[kCmbType], CB_GETCURSEL, 0, 0)));
}

void MainWindow::RefillCityList() {
  HWND city = controls_[kCmbCity];
  const std::vector<std::u16string> items = CityItemsFor(SelectedItemText(controls_[kCmbProvince]));
  (void)SendMessageW(city, CB_RESETCONTENT, 0, 0);
  for (const std::u16string& item : items)
    (void)SendMessageW(city, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item).c_str()));  // a refused item is left out
}

void MainWindow::ApplyQueryMode() {
  const std::optional<QueryMode> mode = SelectedQueryMode();
  if (!mode) return;  // nothing selected: no change
  const QueryModeInfo& info = InfoOf(*mode);
  const int show = info.showsStop ? SW_SHOW : SW_HIDE;
  (void)ShowWindow(controls_[kTxtStop], show);  // returns the previous visibility
  (void)ShowWindow(controls_[kLabStop], show);
  (void)SetWindowTextW(controls_[kLabStart], W(info.startCaption).c_str());
  // The box is named by its label; before the names are made, they will take the label as it is.
  if (accessibleNames_) (void)accessibleNames_->Set(controls_[kTxtStart], W(info.startCaption));
}

void MainWindow::RunQuery() {
  const std::u16string province = SelectedItemText(controls_[kCmbProvince]);
  const std::u16string city = SelectedItemText(controls_[kCmbCity]);
  const std::optional<QueryMode> mode = SelectedQueryMode();
  const std::u16string start = TextOf(controls_[kTxtStart]);
  const std::u16string stop = mode == QueryMode::Transfer ? TextOf(controls_[kTxtStop]) : std::u16string();
  const std::u16string address = BuildQueryAddress(mode, province, city, start, stop, endpoints_.bus);
  (void)SetWindowTextW(controls_[kTxt], W(kWaitingText).c_str());
  web_.Navigate(W(address));
}

void MainWindow::ExtractQueryResult(const Page& document) {
  // The mode is read now, when the page has completed, not when it was requested.
  (void)SetWindowTextW(controls_[kTxt], W(qr::ExtractQueryResult(SelectedQueryMode(), document)).c_str());
}

}  // namespace qr
