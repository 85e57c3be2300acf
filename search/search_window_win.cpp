// The quick file search window frmSearch.
#include "search/search_window_win.h"

namespace qr {

struct SearchWindow::Impl {
  HWND window = nullptr;
};

SearchWindow::SearchWindow() : impl_(std::make_unique<Impl>()) {}
SearchWindow::~SearchWindow() = default;

bool SearchWindow::Load(HINSTANCE instance, std::wstring pageUrl) {
  (void)instance;
  (void)pageUrl;
  return false;
}

void SearchWindow::StartQuickSearch() {}

HWND SearchWindow::hwnd() const { return impl_->window; }

}  // namespace qr
