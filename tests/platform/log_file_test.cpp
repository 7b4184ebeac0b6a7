#include "platform/log_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

using namespace platform;

TEST(LogFile, NeverOpensAnExistingNameNorFollowsALinkPlantedThere) {
    TempDir dir;
    const std::string stem = dir.Path() + "010110_090503";
    std::ofstream(stem + ".log") << "earlier";
    std::filesystem::create_symlink(dir.Path() + "target", stem + "_2.log");

    std::string path;
    SysError error = 1;
    auto file = CreateLogFile(stem, ".log", path, error);
    ASSERT_TRUE(file);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(path, stem + "_3.log");
    ASSERT_EQ(file->Append("line\r\n"), 0u);
    ASSERT_EQ(file->Close(), 0u);

    EXPECT_EQ(ReadFileBytes(stem + ".log"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "target")) << "the link was written through";
    EXPECT_EQ(ReadFileBytes(stem + "_3.log"), "line\r\n");
}

TEST(LogFile, AFolderThatCannotTakeTheLogGivesTheSystemCode) {
    TempDir dir;
    std::string path;
    SysError error = 0;
    EXPECT_FALSE(CreateLogFile(dir.Path() + "missing/x", ".log", path, error));
    EXPECT_EQ(error, static_cast<SysError>(ENOENT));
}

TEST(LogFile, AnAppendTheDiskRefusesLeavesTheFileAsItWas) {
    TempDir dir;
    std::string path;
    SysError error = 0;
    auto file = CreateLogFile(dir.Path() + "log", ".log", path, error);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Append("0000000000: 01 02 \r\n"), 0u);
    {
        // Room for half of the next line: the system takes that half, then refuses.
        FileSizeLimit full(30);
        EXPECT_EQ(file->Append("0000000010: 03 04 05 06 07 \r\n"), static_cast<SysError>(EFBIG));
        EXPECT_EQ(ReadFileBytes(path), "0000000000: 01 02 \r\n");
    }
    ASSERT_EQ(file->Append("0000000020: 08 \r\n"), 0u);
    EXPECT_EQ(file->Sync(), 0u);
    ASSERT_EQ(file->Close(), 0u);
    EXPECT_EQ(ReadFileBytes(path), "0000000000: 01 02 \r\n0000000020: 08 \r\n");
    EXPECT_EQ(file->Append("x"), static_cast<SysError>(EBADF));
}
