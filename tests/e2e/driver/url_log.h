// The portal address as the shell hands it on: a recorder helper registered as the prefix's http
// handler writes every address it is started with into a log file.
#pragma once
#include <string>

namespace e2e {

// Makes the recorder helper the prefix's http handler; returns the log file it writes.
std::wstring InstallUrlRecorder();
std::wstring ReadUtf8File(const std::wstring& path);

}  // namespace e2e
