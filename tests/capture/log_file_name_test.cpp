#include "capture/log_file_name.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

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

TEST(CaptureLogFile, ATakenNameIsNeverOpened) {
    TempDir dir;
    const std::string stem = dir.Path() + "010110_090503";
    std::ofstream(stem + ".log", std::ios::binary) << "earlier\r\n";
    std::ofstream(stem + "_2.log", std::ios::binary) << "earlier 2\r\n";
    std::string path;
    platform::SysError error = 0;
    auto log = CreateLogFile(stem, ".log", path, error);
    ASSERT_TRUE(log);
    EXPECT_EQ(path, stem + "_3.log");
    ASSERT_EQ(log->Append("new\r\n"), 0u);
    ASSERT_EQ(log->Close(), 0u);
    EXPECT_EQ(ReadFileBytes(stem + ".log"), "earlier\r\n");
    EXPECT_EQ(ReadFileBytes(stem + "_2.log"), "earlier 2\r\n");
    EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}
