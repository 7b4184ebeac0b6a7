// LoadFile on Windows: only regular files of sane size, read while others may not write them.
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/system_failures.h"
#include "support/temp_dir.h"

using namespace platform;

TEST(FilesWin32, LoadFileReadsOnlyRegularFilesOfSaneSize) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> make;  // the path to load
        SysError error;
        std::size_t size;
    };
    const Case cases[] = {
        {"folder",
         [](const std::string& dir) {
             ::CreateDirectoryA((dir + "tarvel.ini").c_str(), nullptr);
             return dir + "tarvel.ini";
         },
         ERROR_BAD_FILE_TYPE, 0},
        {"device", [](const std::string&) { return std::string("NUL"); }, ERROR_BAD_FILE_TYPE, 0},
        {"file at the limit",
         [](const std::string& dir) {
             WriteFileBytes(dir + "tarvel.ini", std::string(kLoadFileMaxBytes, 'x'));
             return dir + "tarvel.ini";
         },
         0, kLoadFileMaxBytes},
        {"file one byte over the limit",
         [](const std::string& dir) {
             WriteFileBytes(dir + "tarvel.ini", std::string(kLoadFileMaxBytes + 1, 'x'));
             return dir + "tarvel.ini";
         },
         ERROR_FILE_TOO_LARGE, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TempDir dir;
        std::string bytes = "stale";
        EXPECT_EQ(LoadFile(tc.make(dir.Path()), bytes), tc.error);
        EXPECT_EQ(bytes.size(), tc.size);
    }
}

TEST(FilesWin32, AFileHeldForWritingIsNotRead) {
    TempDir dir;
    const std::string path = dir.Path() + "tarvel.ini";
    std::string bytes;
    {
        testsupport::UnreadableFile held(path);
        EXPECT_EQ(LoadFile(path, bytes), testsupport::UnreadableFile::Code());
    }
    EXPECT_EQ(LoadFile(path, bytes), 0u) << "readable once it is let go";
}
