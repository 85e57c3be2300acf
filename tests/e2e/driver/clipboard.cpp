#include "clipboard.h"

#include <cstring>

#include "unique_handle.h"

namespace e2e {
namespace {

// The clipboard open for this thread while the scope lives; a few tries, as the program under
// test may hold it for a moment.
class ClipboardScope {
 public:
  ClipboardScope() {
    for (int i = 0; i < 20 && !open_; ++i) {
      if (i > 0) Sleep(20);
      open_ = OpenClipboard(nullptr) != FALSE;
    }
  }
  ClipboardScope(const ClipboardScope&) = delete;
  ClipboardScope& operator=(const ClipboardScope&) = delete;
  ~ClipboardScope() {
    if (open_) (void)CloseClipboard();  // nothing to do when it fails
  }
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

using UniqueGlobal = qr::UniqueAny<HGLOBAL, GlobalFree>;

}  // namespace

std::wstring ClipboardText() {
  ClipboardScope scope;
  if (!scope.open()) return L"";
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const auto* p = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  if (!p) return L"";
  std::wstring text(p, wcsnlen(p, GlobalSize(data) / sizeof(wchar_t)));
  (void)GlobalUnlock(data);  // the lock count matters to nobody here
  return text;
}

bool SetClipboardText(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  UniqueGlobal block(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!block) return false;
  void* p = GlobalLock(block.get());
  if (!p) return false;
  std::memcpy(p, text.c_str(), bytes);
  (void)GlobalUnlock(block.get());  // returns the remaining lock count, 0 here
  ClipboardScope scope;
  if (!scope.open() || !EmptyClipboard()) return false;
  if (!SetClipboardData(CF_UNICODETEXT, block.get())) return false;
  (void)block.release();  // the clipboard owns it now
  return true;
}

}  // namespace e2e
