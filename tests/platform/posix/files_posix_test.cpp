// LoadFile on POSIX: only regular files of sane size, and never a wait on what it opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "support/bounded_child.h"
#include "support/temp_dir.h"

using namespace platform;

namespace {

void WriteBytes(const std::string& path, std::size_t count) {
    std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// LoadFile's code and the size of what it read, run where a hang or a flood fails the test.
std::string LoadInChild(const std::string& path) {
    const ChildResult result = RunInBoundedChild([&] {
        std::string bytes;
        const SysError error = LoadFile(path, bytes);
        return std::to_string(error) + " " + std::to_string(bytes.size());
    });
    if (!result.finished) return "still reading when its time was up";
    if (!result.exitedNormally) return "ended abnormally (out of memory?)";
    return result.output;
}

std::string Outcome(int error, std::size_t size) {
    return std::to_string(error) + " " + std::to_string(size);
}

}  // namespace

TEST(Files, LoadFileReadsOnlyRegularFilesOfSaneSizeAndNeverWaits) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path, const std::string& dir)> make;
        std::string outcome;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path, auto&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         Outcome(EINVAL, 0)},
        {"link to a fifo",
         [](const std::string& path, const std::string& dir) {
             ASSERT_EQ(::mkfifo((dir + "pipe").c_str(), 0600), 0);
             ASSERT_EQ(::symlink("pipe", path.c_str()), 0);
         },
         Outcome(EINVAL, 0)},
        {"link to /dev/zero",
         [](const std::string& path, auto&) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
         Outcome(EINVAL, 0)},
        {"folder",
         [](const std::string& path, auto&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         Outcome(EINVAL, 0)},
        {"file at the limit",
         [](const std::string& path, auto&) { WriteBytes(path, kLoadFileMaxBytes); },
         Outcome(0, kLoadFileMaxBytes)},
        {"file one byte over the limit",
         [](const std::string& path, auto&) { WriteBytes(path, kLoadFileMaxBytes + 1); },
         Outcome(EFBIG, 0)},
        {"link to a file",
         [](const std::string& path, const std::string& dir) {
             WriteBytes(dir + "real.ini", 33);
             ASSERT_EQ(::symlink((dir + "real.ini").c_str(), path.c_str()), 0);
         },
         Outcome(0, 33)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        TempDir dir;
        const std::string path = dir.Path() + "tarvel.ini";
        tc.make(path, dir.Path());
        EXPECT_EQ(LoadInChild(path), tc.outcome);
    }
}

// A file of /proc says it is empty and holds far more: the limit holds while reading, too.
TEST(Files, LoadFileStopsAtTheLimitWhateverTheFileSaysItsSizeIs) {
    const std::string path = "/proc/kallsyms";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size != 0)
        GTEST_SKIP() << path << " is not there";
    EXPECT_EQ(LoadInChild(path), Outcome(EFBIG, 0));
}
