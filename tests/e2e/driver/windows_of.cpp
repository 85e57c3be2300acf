#include "windows_of.h"

#include "win/control_ids.h"
#include "environment.h"

namespace e2e {
namespace {

constexpr UINT kSendTimeoutMs = 3000;  // a hung program fails the test instead of hanging it

LRESULT Send(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, msg, w, l, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) return -1;
  return static_cast<LRESULT>(result);
}

struct Search {
  DWORD pid;
  const wchar_t* cls;
  std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND h, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  (void)GetWindowThreadProcessId(h, &pid);  // 0 thread: the window is gone, pid stays 0
  if (pid == s->pid && (!s->cls || ClassOf(h) == s->cls)) s->found.push_back(h);
  return TRUE;
}

}  // namespace

std::vector<HWND> TopWindowsOf(DWORD pid, const wchar_t* cls) {
  Search s{pid, cls, {}};
  (void)EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));  // stops early only if Collect says so
  return s.found;
}

HWND FindVisibleWindow(DWORD pid, const wchar_t* cls) {
  for (HWND h : TopWindowsOf(pid, cls)) {
    if (IsWindowVisible(h)) return h;
  }
  return nullptr;
}

std::string DescribeWindowsOf(DWORD pid) {
  std::string d;
  for (HWND h : TopWindowsOf(pid, nullptr)) {
    d += (d.empty() ? "" : "; ") + ToAnsi(ClassOf(h)) + " \"" + ToAnsi(TextOf(h)) + "\"" +
         (IsWindowVisible(h) ? " visible" : " hidden");
  }
  return d.empty() ? "no top-level windows" : d;
}

HWND FindDialog(DWORD pid, const std::wstring& title) {
  for (HWND h : TopWindowsOf(pid, L"#32770")) {
    if (TextOf(h) == title) return h;
  }
  return nullptr;
}

std::wstring TextOf(HWND h) {
  // The text may change between asking its length and reading it (the waiting text becoming the
  // answer): read until the length before and after agree, so a read is never cut short.
  std::wstring text;
  for (int attempt = 0; attempt < 5; ++attempt) {
    LRESULT n = Send(h, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) return {};
    text.assign(static_cast<size_t>(n) + 1, L'\0');
    LRESULT got = Send(h, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (Send(h, WM_GETTEXTLENGTH, 0, 0) == n) break;
  }
  return text;
}

std::wstring ClassOf(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? n : 0);
}

bool Visible(HWND h) { return h && IsWindowVisible(h); }

int ComboCount(HWND combo) { return static_cast<int>(Send(combo, CB_GETCOUNT, 0, 0)); }
int ComboSelection(HWND combo) { return static_cast<int>(Send(combo, CB_GETCURSEL, 0, 0)); }

std::wstring ComboItem(HWND combo, int index) {
  LRESULT n = Send(combo, CB_GETLBTEXTLEN, index, 0);
  if (n < 0) return {};
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  LRESULT got = Send(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

std::vector<std::wstring> ComboItems(HWND combo) {
  std::vector<std::wstring> items;
  for (int i = 0, n = ComboCount(combo); i < n; ++i) items.push_back(ComboItem(combo, i));
  return items;
}

void ChooseComboItem(HWND combo, int index) {
  (void)Send(combo, CB_SETCURSEL, index, 0);  // the test reads the selection back afterwards
  int id = GetDlgCtrlID(combo);
  (void)Send(GetParent(combo), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

RECT PlaceInParent(HWND child) {
  RECT r{};
  if (!GetWindowRect(child, &r)) return r;
  // Two points of the rectangle, from screen to the parent's client coordinates.
  (void)MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND SearchWindowOf(DWORD pid) {
  const std::vector<HWND> w = TopWindowsOf(pid, QR_SEARCH_CLASS);
  return w.empty() ? nullptr : w.front();
}

}  // namespace e2e
