// Files on Windows: what replaces and what never does, and the system's own codes on failure.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/temp_dir.h"

using namespace platform;

TEST(FilesWin32, SaveReplacingSwapsTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.Path() + "tarvel.ini";
    ASSERT_EQ(SaveFileReplacing(path, "old\r\n"), 0u);
    ASSERT_EQ(SaveFileReplacing(path, "new\r\n"), 0u);
    std::string bytes;
    ASSERT_EQ(LoadFile(path, bytes), 0u);
    EXPECT_EQ(bytes, "new\r\n");
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"tarvel.ini"});
}

TEST(FilesWin32, FailuresKeepTheSystemCode) {
    TempDir dir;
    std::string bytes;
    EXPECT_EQ(SaveFileReplacing(dir.Path() + "missing\\tarvel.ini", "a"), SysError{ERROR_PATH_NOT_FOUND});
    EXPECT_EQ(LoadFile(dir.Path() + "nothing", bytes), SysError{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(dir.FileNames().empty());
}

TEST(FilesWin32, AFileHeldForWritingCannotBeLoaded) {
    TempDir dir;
    const std::string path = dir.Path() + "tarvel.ini";
    ASSERT_EQ(SaveFileReplacing(path, "COM1\r\n"), 0u);
    HANDLE writer = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    std::string bytes;
    EXPECT_EQ(LoadFile(path, bytes), SysError{ERROR_SHARING_VIOLATION});
    ::CloseHandle(writer);
    EXPECT_EQ(LoadFile(path, bytes), 0u);
}

TEST(FilesWin32, FileExistsIgnoresFolders) {
    TempDir dir;
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.Path() + "tarvel.ini"));
    ASSERT_EQ(SaveFileReplacing(dir.Path() + "tarvel.ini", ""), 0u);
    EXPECT_TRUE(FileExists(dir.Path() + "tarvel.ini"));
}
