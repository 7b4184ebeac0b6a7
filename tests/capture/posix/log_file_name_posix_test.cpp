// The capture log's numbered names over POSIX files: a link planted under a name is a taken name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/log_file_name.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using platform::SysError;

TEST(CaptureLogFile, NeverOpensAnExistingNameNorFollowsALinkPlantedThere) {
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
