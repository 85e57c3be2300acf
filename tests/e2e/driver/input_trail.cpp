/*
 * Records input injected anywhere through low-level mouse and keyboard hooks into one global
 * trail, which lives as long as the InputTrail object. The hook procedures run only while this
 * thread pumps messages, so Pump or PumpUntil must run for the trail to grow. The destructor
 * unhooks first and frees the trail after.
 */
#include "input_trail.h"

#include <cstdlib>
#include <vector>

namespace e2e {
namespace {

struct Trail {
  std::vector<POINT> leftUps;
  std::wstring typed;
};
// Shared with the static hook procedures, which have no other way to reach it; null outside an
// InputTrail's life.
Trail* g_trail = nullptr;

LRESULT CALLBACK MouseHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && g_trail && wp == WM_LBUTTONUP)
    g_trail->leftUps.push_back(reinterpret_cast<MSLLHOOKSTRUCT*>(lp)->pt);
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK KeyHook(int code, WPARAM wp, LPARAM lp) {
  const auto* k = reinterpret_cast<KBDLLHOOKSTRUCT*>(lp);
  // For VK_PACKET the scan code carries the typed UTF-16 unit; only key downs count, so a down/up
  // pair adds one unit.
  if (code == HC_ACTION && g_trail && (wp == WM_KEYDOWN || wp == WM_SYSKEYDOWN) && k->vkCode == VK_PACKET)
    g_trail->typed += static_cast<wchar_t>(k->scanCode);
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

InputTrail::InputTrail() {
  g_trail = new Trail;
  mouse_ = SetWindowsHookExW(WH_MOUSE_LL, &MouseHook, GetModuleHandleW(nullptr), 0);
  keys_ = SetWindowsHookExW(WH_KEYBOARD_LL, &KeyHook, GetModuleHandleW(nullptr), 0);
}

InputTrail::~InputTrail() {
  if (mouse_) (void)UnhookWindowsHookEx(mouse_);  // gone with the thread otherwise
  if (keys_) (void)UnhookWindowsHookEx(keys_);
  delete g_trail;
  g_trail = nullptr;
}

int InputTrail::ClicksNear(POINT at) const {
  int n = 0;
  for (POINT p : g_trail->leftUps) n += std::abs(p.x - at.x) <= 1 && std::abs(p.y - at.y) <= 1;
  return n;
}

const std::wstring& InputTrail::typed() const { return g_trail->typed; }

void InputTrail::Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    (void)TranslateMessage(&m);  // false for non-key messages
    (void)DispatchMessageW(&m);  // results of posted messages are not used
  }
}

}  // namespace e2e
