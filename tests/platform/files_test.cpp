#include "platform/files.h"

#include <gtest/gtest.h>

#include "support/system_failures.h"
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

TEST(Files, FailuresKeepTheSystemCode) {
    TempDir dir;
    std::string bytes;
    EXPECT_EQ(SaveFileReplacing(dir.Path() + "missing/tarvel.ini", "a"),
              testsupport::NoSuchFolderCode());
    EXPECT_EQ(LoadFile(dir.Path() + "nothing", bytes), testsupport::NoSuchFileCode());
    EXPECT_TRUE(dir.FileNames().empty());
}

TEST(Files, CreateFoldersMakesWhatIsMissingAndLeavesWhatExists) {
    TempDir dir;
    const std::string deep = dir.Path() + "a/b/c/";
    EXPECT_EQ(CreateFolders(deep), 0u);
    EXPECT_TRUE(FolderExists(deep));
    EXPECT_EQ(CreateFolders(deep), 0u) << "a folder that exists is no failure";
    EXPECT_EQ(CreateFolders(dir.Path() + "a/b"), 0u);
    EXPECT_EQ(SaveFileReplacing(dir.Path() + "taken", ""), 0u);
    EXPECT_EQ(CreateFolders(dir.Path() + "taken/"), testsupport::FolderNameTakenCode());
    EXPECT_FALSE(FolderExists(dir.Path() + "taken"));
}

TEST(Files, FileExistsIgnoresFolders) {
    TempDir dir;
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.Path() + "tarvel.ini"));
    ASSERT_EQ(SaveFileReplacing(dir.Path() + "tarvel.ini", ""), 0u);
    EXPECT_TRUE(FileExists(dir.Path() + "tarvel.ini"));
}
