#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "platform/log_file.h"

// "DDMMYY_HHMMSS": the name of a capture log, without folder and extension, for the local date
// and time at which the capture began.
std::string LogFileStem(const platform::LocalDateTime& at);

// The local date and time a capture takes its log's name from. Tests may put their own source in
// its place; nullptr restores the system's clock.
using LocalTimeSource = platform::LocalDateTime (*)();
void SetLocalTimeSource(LocalTimeSource source);
platform::LocalDateTime CaptureStartTime();

// Creates a new, empty log named stem + ext, or, when that exists, stem + "_2" + ext, "_3", and
// so on: an existing file is never opened or replaced. `path` receives the name taken. nullptr
// with `error` set when the folder cannot take a new file (read-only, no permission, missing).
std::unique_ptr<platform::LogFile> CreateLogFile(const std::string& stem, const std::string& ext,
                                                 std::string& path, platform::SysError& error);

// The local date and time a capture log's name gives ("DDMMYY_HHMMSS.log", or "_2" and so on
// before the extension; any folder in front is passed over), or nothing when the name is not
// of that form. Two-digit years are 2000 to 2099.
std::optional<platform::LocalDateTime> ParseLogFileName(std::string_view path);
