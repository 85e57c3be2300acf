#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/u16.h"
#include "base/utf8_path.h"
#include "service/http/console_rules.h"
#include "service/http/host.h"
#include "settings/endpoints.h"
#include "win/files_win.h"
#include "win/handles_win.h"

// Wide arguments (-municode): the narrow ones come through the ANSI code page and lose every
// character it lacks, a Chinese folder name under code page 1252 for one.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(qr::Utf8(reinterpret_cast<const char16_t*>(argv[i])));
  return qs::RunService(args);
}

namespace qs {
namespace {

std::wstring Wide(std::string_view utf8) {
  const std::u16string text = qr::U16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::string SystemMessage(DWORD error) {
  wchar_t buf[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, buf,
                           static_cast<DWORD>(std::size(buf)), nullptr);
  while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L'.')) --n;
  std::string text = qr::Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(buf), n));
  return (text.empty() ? "error " : text + " (error ") + std::to_string(error) + (text.empty() ? "" : ")");
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// SO_EXCLUSIVEADDRUSE alone: with SO_REUSEADDR Windows lets a second process bind the same port
// (and the exclusive option then fails to set).
void SetOptions(SOCKET sock) {
  BOOL yes = TRUE;
  (void)setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);  // the bind tells
}

using UniqueSocket = qr::UniqueAny<SOCKET, closesocket, INVALID_SOCKET>;

}  // namespace

void WriteStderrLine(std::string_view utf8) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;  // started without one: nowhere to write
  DWORD written = 0;
  if (IsConsole(err)) {
    const std::wstring text = Wide(utf8) + L"\r\n";
    (void)WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);  // nothing to do if it fails
  } else {
    const std::string bytes = std::string(utf8) + "\r\n";
    (void)WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

std::string ExeFolder(const std::string& argv0) {
  const std::wstring folder = qr::ExeFolder();
  if (folder.empty()) return qr::Utf8Of(qr::PathFromUtf8(argv0).parent_path());
  return qr::Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(folder.data()), folder.size()));
}

void UseThePortAlone(std::uintptr_t socket) { SetOptions(static_cast<SOCKET>(socket)); }

std::string WhyCannotListen(int port) {
  UniqueSocket sock(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!sock) return SystemMessage(static_cast<DWORD>(WSAGetLastError()));
  SetOptions(sock.get());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<u_short>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  if (bind(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(sock.get(), 1) != 0)
    error = WSAGetLastError();
  if (error == WSAEADDRINUSE) return "the port is in use (is another qinghe-service running?)";
  // Also what a port Windows keeps back (an excluded port range) answers.
  if (error == WSAEACCES) return "the port is in use or reserved (is another qinghe-service running?)";
  if (error != 0) return SystemMessage(static_cast<DWORD>(error));
  return "the bind failed, but the port is free now";
}

struct InstanceMark::Held {
  qr::UniqueHandle mutex;
};

// Created, not owned: several copies on different ports each hold it; only its existence counts.
InstanceMark::InstanceMark() : held_(new Held{qr::UniqueHandle(CreateMutexW(nullptr, FALSE, qr::kServiceInstanceMutex))}) {}
InstanceMark::~InstanceMark() = default;

bool SignalReady(std::uintptr_t handle, std::string* why) {
  const HANDLE event = reinterpret_cast<HANDLE>(handle);
  if (!SetEvent(event)) {
    if (why) *why = "cannot set the event " + std::to_string(handle) + ": " + SystemMessage(GetLastError());
    return false;  // and not closed: it may be no handle of ours
  }
  const qr::UniqueHandle used(event);  // inherited for this one use
  return true;
}

void ReturnFreedMemory() {}  // the Windows heap decommits large freed blocks itself

void HoldConsoleAfterError(int exitCode, bool logToFile) {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD processes[2];
  ConsoleFacts facts;
  facts.logToFile = logToFile;
  facts.stdinIsConsole = IsConsole(in);
  facts.processesOnConsole = GetConsoleProcessList(processes, 2);
  const HWND window = GetConsoleWindow();
  facts.windowVisible = window != nullptr && IsWindowVisible(window);
  if (!WaitForKeyBeforeClosing(exitCode, facts)) return;
  WriteStderrLine(kPressAnyKey);
  DWORD mode = 0;
  (void)GetConsoleMode(in, &mode);
  // Ctrl+C counts as a key too, not as a stop signal nobody handles any more.
  (void)SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  (void)FlushConsoleInputBuffer(in);  // keys typed before the message do not answer it
  INPUT_RECORD record;
  DWORD read = 0;
  while (ReadConsoleInputW(in, &record, 1, &read) && read == 1) {
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
}

}  // namespace qs
