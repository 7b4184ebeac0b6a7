// The capture log file on Windows: created new, grown only by whole appends, never replacing.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/log_file.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace platform;

TEST(LogFileWin32, AppendsLandInOrderAndStayAfterClose) {
    TempDir dir;
    std::string path;
    SysError error = 99;
    auto log = CreateLogFile(dir.Path() + "050309_140709", ".log", path, error);
    ASSERT_TRUE(log);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(path, dir.Path() + "050309_140709.log");
    EXPECT_EQ(ReadFileBytes(path), "");
    ASSERT_EQ(log->Append("0000000000: Open COM1\r\n"), 0u);
    ASSERT_EQ(log->Sync(), 0u);
    EXPECT_EQ(ReadFileBytes(path), "0000000000: Open COM1\r\n")
        << "readable while the capture runs";
    ASSERT_EQ(log->Append("0000000532: 01 A5 FF \r\n"), 0u);
    EXPECT_EQ(log->Close(), 0u);
    EXPECT_EQ(ReadFileBytes(path), "0000000000: Open COM1\r\n0000000532: 01 A5 FF \r\n");
    EXPECT_EQ(log->Append("x"), SysError{ERROR_INVALID_HANDLE});
    EXPECT_EQ(log->Sync(), SysError{ERROR_INVALID_HANDLE});
    EXPECT_EQ(log->Close(), SysError{ERROR_INVALID_HANDLE});
}

TEST(LogFileWin32, ATakenNameIsNeverOpened) {
    TempDir dir;
    const std::string stem = dir.Path() + "010110_090503";
    std::ofstream(stem + ".log", std::ios::binary) << "earlier\r\n";
    std::ofstream(stem + "_2.log", std::ios::binary) << "earlier 2\r\n";
    std::string path;
    SysError error = 0;
    auto log = CreateLogFile(stem, ".log", path, error);
    ASSERT_TRUE(log);
    EXPECT_EQ(path, stem + "_3.log");
    ASSERT_EQ(log->Append("new\r\n"), 0u);
    ASSERT_EQ(log->Close(), 0u);
    EXPECT_EQ(ReadFileBytes(stem + ".log"), "earlier\r\n");
    EXPECT_EQ(ReadFileBytes(stem + "_2.log"), "earlier 2\r\n");
    EXPECT_EQ(ReadFileBytes(path), "new\r\n");
}

TEST(LogFileWin32, AFolderThatCannotTakeTheLogFailsWithTheSystemCode) {
    TempDir dir;
    std::string path;
    SysError error = 0;
    EXPECT_FALSE(CreateLogFile(dir.Path() + "gone\\010110_090503", ".log", path, error));
    EXPECT_EQ(error, SysError{ERROR_PATH_NOT_FOUND});
    EXPECT_TRUE(dir.FileNames().empty());
}
