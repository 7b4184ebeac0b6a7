#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/temp_dir.h"

using namespace platform;

TEST(Files, SaveReplacingWritesWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir.Path() + "tarvel.ini";
    ASSERT_EQ(SaveFileReplacing(path, "old\r\n"), 0u);
    ASSERT_EQ(SaveFileReplacing(path, "new\r\n"), 0u);
    std::string bytes;
    ASSERT_EQ(LoadFile(path, bytes), 0u);
    EXPECT_EQ(bytes, "new\r\n");
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"tarvel.ini"});
}

TEST(Files, SaveAsNewNeverReplacesAnExistingFile) {
    TempDir dir;
    const std::string stem = dir.Path() + "010110_090503";
    std::string saved;
    ASSERT_EQ(SaveFileAsNew(stem, ".log", "first", saved), 0u);
    EXPECT_EQ(saved, stem + ".log");
    ASSERT_EQ(SaveFileAsNew(stem, ".log", "second", saved), 0u);
    EXPECT_EQ(saved, stem + "_2.log");
    ASSERT_EQ(SaveFileAsNew(stem, ".log", "third", saved), 0u);
    EXPECT_EQ(saved, stem + "_3.log");

    std::string bytes;
    ASSERT_EQ(LoadFile(stem + ".log", bytes), 0u);
    EXPECT_EQ(bytes, "first");
    ASSERT_EQ(LoadFile(stem + "_2.log", bytes), 0u);
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(dir.FileNames().size(), 3u);
}

TEST(Files, FailuresKeepTheSystemCode) {
    TempDir dir;
    std::string saved, bytes;
    EXPECT_EQ(SaveFileAsNew(dir.Path() + "missing/x", ".log", "a", saved), static_cast<SysError>(ENOENT));
    EXPECT_EQ(SaveFileReplacing(dir.Path() + "missing/tarvel.ini", "a"), static_cast<SysError>(ENOENT));
    EXPECT_EQ(LoadFile(dir.Path() + "nothing", bytes), static_cast<SysError>(ENOENT));
    EXPECT_TRUE(dir.FileNames().empty());
}

TEST(Files, FileExistsIgnoresFolders) {
    TempDir dir;
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.Path() + "tarvel.ini"));
    ASSERT_EQ(SaveFileReplacing(dir.Path() + "tarvel.ini", ""), 0u);
    EXPECT_TRUE(FileExists(dir.Path() + "tarvel.ini"));
}
