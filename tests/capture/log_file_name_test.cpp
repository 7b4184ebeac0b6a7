#include "capture/log_file_name.h"

#include <gtest/gtest.h>

TEST(LogFileStem, DayMonthYearThenTime) {
    struct Case {
        platform::LocalDateTime at;
        const char* stem;
    };
    const Case cases[] = {
        {{2009, 3, 5, 14, 7, 9}, "050309_140709"},   {{2010, 1, 1, 9, 5, 3}, "010110_090503"},
        {{1999, 12, 31, 0, 0, 0}, "311299_000000"},  {{2000, 2, 29, 23, 59, 59}, "290200_235959"},
        {{2026, 12, 15, 12, 0, 0}, "151226_120000"},
    };
    for (const auto& c : cases) EXPECT_EQ(LogFileStem(c.at), c.stem);
}
