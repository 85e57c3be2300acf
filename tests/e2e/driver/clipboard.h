// The clipboard's text as the driver puts it there and reads it back.
#pragma once
#include <windows.h>

#include <string>

namespace e2e {

// CF_UNICODETEXT; empty when the clipboard holds none or cannot be opened.
std::wstring ClipboardText();
// Replaces the clipboard's content with `text`; false when it could not.
bool SetClipboardText(const std::wstring& text);

}  // namespace e2e
