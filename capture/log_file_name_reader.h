#pragma once
#include <optional>
#include <string_view>

#include "platform/local_time.h"

// The local date and time a capture log's name gives ("DDMMYY_HHMMSS.log", or "_2" and so on
// before the extension; any folder in front is passed over), or nothing when the name is not
// of that form. Two-digit years are 2000 to 2099.
std::optional<platform::LocalDateTime> ParseLogFileName(std::string_view path);
