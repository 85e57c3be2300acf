// Paths travel as UTF-8 text (the service's data and feeds) and become paths only where a file is
// opened: on Windows a narrow path would go through the ANSI code page, which cannot hold every name.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace qr {

inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace qr
