#pragma once

namespace platform {

struct LocalDateTime {
    int Year = 0;   // four digits
    int Month = 0;  // 1..12
    int Day = 0;    // 1..31
    int Hour = 0;   // 0..23
    int Minute = 0;
    int Second = 0;
};

// The local calendar date and time of day, to the second.
LocalDateTime LocalNow();

}  // namespace platform
