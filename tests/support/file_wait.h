#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Waits until the file at `path` holds `text` somewhere, woken by inotify each time a file in its
// folder is created or written. False when `timeout` passed first.
bool WaitUntilFileHolds(const std::string& path, std::string_view text,
                        std::chrono::milliseconds timeout);
// The same for any test of the file's bytes.
bool WaitUntilFile(const std::string& path, const std::function<bool(const std::string&)>& holds,
                   std::chrono::milliseconds timeout);
