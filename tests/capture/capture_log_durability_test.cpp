// A capture's log is on disk while the capture runs, and survives a disk that refuses it for a
// while: nothing captured is dropped, and the file only ever holds whole lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

#include "capture/capture_log.h"
#include "platform/sys_error.h"
#include "support/capture_fixture.h"
#include "support/fake_serial_port.h"
#include "support/file_bytes.h"
#include "support/file_size_limit.h"
#include "support/file_wait.h"
#include "support/pty_pair.h"

using namespace std::chrono_literals;

namespace {

// Longer than what is left of a filesystem block after the open line, so a full disk refuses it.
const std::vector<std::uint8_t> kFrameA = [] {
    std::vector<std::uint8_t> frame(1500);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    return frame;
}();
const std::string kTextA = BytesToHex(kFrameA, static_cast<std::int32_t>(kFrameA.size())) + "\r\n";
constexpr std::uint8_t kFrameB[] = {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3};
constexpr std::string_view kTextB = "83 F1 10 C1 EF 8F C3 \r\n";

class CaptureLogOnDisk : public PtyCaptureFixture {
  public:
    void StartOnPty() {
        PtyCaptureFixture::StartOnPty();
        // The log exists before the port is opened.
        std::vector<std::string> logs;
        for (const auto& entry : std::filesystem::directory_iterator(mv.LogDir))
            if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
        ASSERT_EQ(logs.size(), 1u);
        logPath = logs[0];
    }
    std::string Log() const { return ReadFileBytes(logPath); }
    void RefuseAFrame(std::function<void()>& freeAgain);
    void RemoveTheFolderAfterAFrame(std::string& before);

    std::string logPath;
};

// A busy line: `frame` every `period` on the pty, from its start until it goes, so that no read
// of the capture comes back empty.
class BusyLine {
  public:
    BusyLine(PtyPair& pty, std::span<const std::uint8_t> frame, std::chrono::milliseconds period)
        : writer_([&pty, frame, period](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any pace;
              std::unique_lock lock(mutex);
              for (auto at = std::chrono::steady_clock::now(); !stop.stop_requested();
                   at += period) {
                  pty.Write(frame);
                  pace.wait_until(lock, stop, at + period, [] { return false; });
              }
          }) {}

  private:
    std::jthread writer_;
};

// Every line of `log` is whole: the file ends at a line break.
::testing::AssertionResult WholeLines(const std::string& log) {
    if (log.empty() || log.ends_with("\r\n")) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "ends inside a line: ..."
           << log.substr(log.size() - std::min<std::size_t>(log.size(), 20));
}

}  // namespace

TEST_F(CaptureLogOnDisk, EachLineIsInTheFileWhileTheCaptureRuns) {
    StartOnPty();
    EXPECT_TRUE(WaitUntilFileHolds(logPath, "Open " + pty.SlavePath(), 10s));
    pty.Write(kFrameA);
    ASSERT_TRUE(WaitUntilFileHolds(logPath, kTextA, 10s));
    EXPECT_EQ(mv.State.load(), kStateConnected) << "written during the capture, not at its end";
    EXPECT_TRUE(WholeLines(Log()));
    StopAndWait();
    const auto texts = LogTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1] + "\r\n", kTextA);
    EXPECT_EQ(texts[2], "Close " + pty.SlavePath());
    EXPECT_EQ(mv.ErrorCode.load(), 0u);
}

TEST_F(CaptureLogOnDisk, AFolderThatCannotTakeTheLogFailsAtOnceAndOpensNoPort) {
    // A file holds the folder's name, so the folder can be neither used nor made.
    WriteFileBytes(dir.Path() + "taken", "");
    mv.LogDir = dir.Path() + "taken/";
    mv.PortName = pty.SlavePath();
    Start();
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    EXPECT_EQ(mv.ErrorCode.load(), static_cast<std::uint32_t>(EEXIST));
    EXPECT_EQ(mv.State.load(), kStateIdle);
    EXPECT_EQ(dir.FileNames(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(pty.StillUnconfigured()) << "the port was configured";
}

TEST_F(CaptureLogOnDisk, AMissingLogFolderIsMadeWhenTheCaptureBegins) {
    mv.LogDir = dir.Path() + "Documents/TARVEL/";
    StartOnPty();
    EXPECT_TRUE(logPath.starts_with(mv.LogDir)) << logPath;
    StopAndWait();
    EXPECT_EQ(mv.ErrorCode.load(), 0u);
    EXPECT_TRUE(Log().ends_with("Close " + pty.SlavePath() + "\r\n")) << Log();
}

// Two ways for the disk to refuse and take the log again.
struct RefusingDisk {
    const char* name;
    std::uint32_t error;
    bool ownTmpfs;  // the log's folder is a small tmpfs mounted for the test
    // Makes the folder refuse new bytes; returns a reason to skip when this machine cannot.
    std::function<std::string(const std::string& folder, std::function<void()>& freeAgain)> fill;

    friend void PrintTo(const RefusingDisk& disk, std::ostream* out) { *out << disk.name; }
};

class DiskRefusal : public CaptureLogOnDisk, public ::testing::WithParamInterface<RefusingDisk> {};

std::string SizeLimitFill(const std::string& folder, std::function<void()>& freeAgain) {
    std::uintmax_t used = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) used += entry.file_size();
    auto limit = std::make_shared<FileSizeLimit>(used);
    freeAgain = [limit] { limit->Lift(); };
    return {};
}

// A tmpfs of its own, private to this test's process, filled up with one file.
std::string TmpfsFill(const std::string& folder, std::function<void()>& freeAgain) {
    const std::string filler = folder + "filler";
    platform::UniqueFd fd(::open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd) return std::string("cannot create the filler: ") + std::strerror(errno);
    static const char block[4096] = {};
    while (::write(fd.get(), block, sizeof block) > 0) {
    }
    if (errno != ENOSPC) return std::string("the tmpfs did not fill: ") + std::strerror(errno);
    freeAgain = [filler] { ::unlink(filler.c_str()); };
    return {};
}

TEST_P(DiskRefusal, KeepsTheLinesInOrderAndWritesThemWhenTheDiskTakesThemAgain) {
    const RefusingDisk& disk = GetParam();
    if (disk.ownTmpfs) {
        // Mounted in a namespace of this process alone, so it goes away with the process.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace here: " << std::strerror(errno);
        mv.LogDir = dir.Path() + "disk/";
        std::filesystem::create_directory(mv.LogDir);
        if (::mount("tmpfs", mv.LogDir.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    StartOnPty();
    ASSERT_TRUE(WaitUntilFileHolds(logPath, "Open " + pty.SlavePath(), 10s));
    const std::string before = Log();

    std::function<void()> freeAgain;
    const std::string skip = disk.fill(mv.LogDir, freeAgain);
    if (!skip.empty()) GTEST_SKIP() << skip;
    pty.Write(kFrameA);
    ASSERT_NO_FATAL_FAILURE(WaitForErrorCode(disk.error));
    EXPECT_EQ(Log(), before) << "the file holds whole lines only, a prefix of the log";
    pty.Write(kFrameB);

    freeAgain();
    ASSERT_TRUE(WaitUntilFileHolds(logPath, kTextB, 10s));
    StopAndWait();
    const std::string log = Log();
    EXPECT_TRUE(WholeLines(log));
    const auto a = log.find(kTextA), b = log.find(kTextB), close = log.find("Close ");
    EXPECT_TRUE(a != std::string::npos && a < b && b < close && close != std::string::npos) << log;
    EXPECT_EQ(mv.ErrorCode.load(), disk.error) << "the error stays until the next capture";
    EXPECT_TRUE(LiveCaptures::TakeIncompleteLogs().empty());
    if (disk.ownTmpfs) ::umount2(mv.LogDir.c_str(), MNT_DETACH);
}

INSTANTIATE_TEST_SUITE_P(Disks, DiskRefusal,
                         ::testing::Values(RefusingDisk{"FileSizeLimit", EFBIG, false,
                                                        SizeLimitFill},
                                           RefusingDisk{"FullTmpfs", ENOSPC, true, TmpfsFill}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A capture whose disk refused frame A after the open line; `freeAgain` makes room again.
void CaptureLogOnDisk::RefuseAFrame(std::function<void()>& freeAgain) {
    StartOnPty();
    ASSERT_TRUE(WaitUntilFileHolds(logPath, "Open " + pty.SlavePath(), 10s));
    ASSERT_EQ(SizeLimitFill(mv.LogDir, freeAgain), "");
    pty.Write(kFrameA);
    ASSERT_NO_FATAL_FAILURE(WaitForErrorCode(EFBIG));
}

// A capture in a folder of its own, removed with the log once it held frame B (`before`), and
// the removal noticed on the quiet line that follows.
void CaptureLogOnDisk::RemoveTheFolderAfterAFrame(std::string& before) {
    mv.LogDir = dir.Path() + "logs/";
    std::filesystem::create_directory(mv.LogDir);
    StartOnPty();
    pty.Write(kFrameB);
    ASSERT_TRUE(WaitUntilFileHolds(logPath, kTextB, 10s));
    before = Log();
    std::filesystem::remove_all(mv.LogDir);
    ASSERT_NO_FATAL_FAILURE(WaitForErrorCode(ENOENT));
}

TEST_F(CaptureLogOnDisk, ARefusedLogIsRetriedWhileFramesKeepComing) {
    std::function<void()> freeAgain;
    ASSERT_NO_FATAL_FAILURE(RefuseAFrame(freeAgain));
    {
        BusyLine busy(pty, kFrameB, 100ms);
        freeAgain();
        EXPECT_TRUE(WaitUntilFileHolds(logPath, kTextA, 10s))
            << "the waiting lines were not written while frames kept coming";
        EXPECT_EQ(mv.State.load(), kStateConnected);
    }
    StopAndWait();
    EXPECT_TRUE(WholeLines(Log()));
}

// The folder goes with the log in it: the file's lines are kept and written to a new file at the
// same place once the folder is back.
TEST_F(CaptureLogOnDisk, ALogWhoseFolderWasRemovedIsWrittenAnewWhenTheFolderIsBack) {
    std::string before;
    ASSERT_NO_FATAL_FAILURE(RemoveTheFolderAfterAFrame(before));
    pty.Write(kFrameA);

    std::filesystem::create_directory(mv.LogDir);
    ASSERT_TRUE(WaitUntilFileHolds(logPath, kTextA, 10s));
    StopAndWait();
    const std::string log = Log();
    EXPECT_TRUE(log.starts_with(before)) << "the lines of the removed file come first";
    EXPECT_NE(log.find(kTextA, before.size()), std::string::npos);
    EXPECT_TRUE(log.ends_with("Close " + pty.SlavePath() + "\r\n"));
    EXPECT_EQ(mv.ErrorCode.load(), static_cast<std::uint32_t>(ENOENT));
    EXPECT_TRUE(LiveCaptures::TakeIncompleteLogs().empty());
}

TEST_F(CaptureLogOnDisk, ALogWhoseFolderIsStillGoneWhenTheProgramClosesIsReported) {
    std::string before;
    ASSERT_NO_FATAL_FAILURE(RemoveTheFolderAfterAFrame(before));

    LiveCaptures::RequestStopAll();  // the program closing
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    const auto incomplete = LiveCaptures::TakeIncompleteLogs();
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_EQ(incomplete[0].path, logPath);
    EXPECT_EQ(incomplete[0].missingLines, 3u) << "the open line, the frame and the close line";
    EXPECT_EQ(incomplete[0].error, static_cast<std::uint32_t>(ENOENT));
}

TEST_F(CaptureLogOnDisk, ALogStillRefusedWhenTheProgramClosesIsReportedNotLost) {
    std::function<void()> freeAgain;
    ASSERT_NO_FATAL_FAILURE(RefuseAFrame(freeAgain));
    mv.Running = false;
    ASSERT_NO_FATAL_FAILURE(WaitForState(kStateIdle));
    EXPECT_EQ(LiveCaptures::Count(), 1u) << "the capture goes on retrying its log after Stop";

    LiveCaptures::RequestStopAll();  // the program closing
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    freeAgain();
    const auto incomplete = LiveCaptures::TakeIncompleteLogs();
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_EQ(incomplete[0].path, logPath);
    EXPECT_EQ(incomplete[0].missingLines, 2u) << "the frame and the close line";
    EXPECT_EQ(incomplete[0].missingBytes,
              12 + kTextA.size() + 12 + ("Close " + pty.SlavePath() + "\r\n").size());
    EXPECT_EQ(incomplete[0].error, static_cast<std::uint32_t>(EFBIG));
    EXPECT_TRUE(WholeLines(Log()));
}

// The disk refuses the log, then memory runs out: the error line keeps the cause that ended the
// capture, not the refusal of the close line that came of it.
TEST_F(CaptureLogOnDisk, OutOfMemoryStaysOnTheErrorLineWhenTheDiskRefusesTheLogToo) {
    FakePortScript script;
    script.reads.push_back({{0x01, 0xA5}, 0});
    script.readRunsOutOfMemory = true;
    auto full = std::make_unique<FileSizeLimit>(0);
    Start(std::make_unique<FakeSerialPort>(script));
    ASSERT_NO_FATAL_FAILURE(WaitForErrorCode(platform::OutOfMemoryError()));
    ASSERT_NO_FATAL_FAILURE(WaitForState(kStateIdle));
    full.reset();
    ASSERT_TRUE(LiveCaptures::WaitUntilNone(10s));
    EXPECT_EQ(mv.ErrorCode.load(), platform::OutOfMemoryError());
    const auto texts = LogTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], "01 A5 ");
}
