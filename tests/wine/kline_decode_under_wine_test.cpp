// kline-decode.exe under Wine writes the same bytes as the Linux build, from the Linux tests' logs:
// text, CSV, pcapng, the summary and the SVG timeline.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode_fixture.h"
#include "support/file_bytes.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "windows_programs.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

struct Log {
    const char* name;
    std::string text;
};

// The simulated session in the README, the decoder tests' session with its failures, and a log
// with lines that are no capture log lines (reported on stderr, the rest decoded).
std::vector<Log> Logs() {
    using namespace session;
    return {
        {"151226_133117.log",
         ReadFileBytes(std::string(TARVEL_SOURCE_DIR) + "/docs/151226_133117.log")},
        {"151224_101500.log", SessionLog()},
        {"bad_lines.log", std::string(kOpenLine) + FrameLine(100, kTesterPresent) +
                              "0000000140: 82 F1 1\r\nsome stray edit\r\n" +
                              FrameLine(300, kTesterPresent) + "0000000400: 82 F"},
    };
}

std::size_t FirstDifference(const std::string& a, const std::string& b) {
    const auto [at, ignored] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(at - a.begin());
}

// The SVG's title names the log as it was given, and each system names it its own way.
std::string AsOnLinux(std::string bytes, const std::string& linuxPath) {
    const std::string windowsPath = WineSession::WindowsPath(linuxPath);
    for (std::size_t at = 0; (at = bytes.find(windowsPath, at)) != std::string::npos;)
        bytes.replace(at, windowsPath.size(), linuxPath);
    return bytes;
}

struct Invocation {
    std::vector<std::string> options;
    const char* output;  // a file it writes, or nullptr for its standard output
};

void PrintTo(const Invocation& run, std::ostream* out) {
    *out << "kline-decode";
    for (const std::string& option : run.options) *out << ' ' << option;
}

class KlineDecodeUnderWine : public ::testing::TestWithParam<Invocation> {};

TEST_P(KlineDecodeUnderWine, WritesTheLinuxBuildsBytes) {
    const Invocation& run = GetParam();
    TempDir dir;
    PtyPair pty;  // COM1 leads here, though the decoder opens no port
    for (const Log& log : Logs()) {
        SCOPED_TRACE(log.name);
        ASSERT_FALSE(log.text.empty());
        const std::string path = dir.Path() + log.name;
        WriteFileBytes(path, log.text);
        const std::string linuxOut = dir.Path() + "linux.out",
                          windowsOut = dir.Path() + "windows.out";

        std::vector<std::string> linuxArgs = {LINUX_KLINE_DECODE_PATH}, windowsArgs;
        for (const std::string& option : run.options) {
            linuxArgs.push_back(option == "OUT" ? linuxOut : option);
            windowsArgs.push_back(option == "OUT" ? WineSession::WindowsPath(windowsOut) : option);
        }
        linuxArgs.push_back(path);
        windowsArgs.push_back(WineSession::WindowsPath(path));

        const ProgramResult onLinux = RunProgram(linuxArgs, 60s);
        ASSERT_EQ(onLinux.status, 0) << onLinux.errors;
        auto child = WineSession::Current().Start(pty.SlavePath(),
                                                  WindowsProgram("kline-decode.exe"), windowsArgs);
        const int status = child->Wait(120s);
        ASSERT_EQ(status, 0) << child->Errors();
        EXPECT_TRUE(child->Output() == onLinux.output)
            << "standard output differs from byte "
            << FirstDifference(child->Output(), onLinux.output);
        if (run.output) {
            const std::string expected = ReadFileBytes(linuxOut);
            ASSERT_FALSE(expected.empty());
            const std::string written = AsOnLinux(ReadFileBytes(windowsOut), path);
            EXPECT_TRUE(written == expected)
                << "the file differs from byte " << FirstDifference(written, expected);
        } else {
            ASSERT_FALSE(onLinux.output.empty());
        }
    }
}

std::string InvocationName(const ::testing::TestParamInfo<Invocation>& info) {
    const char* names[] = {"Text",         "TextWithInterBytePauses",
                           "TextInColour", "Csv",
                           "PcapngPiped",  "PcapngFile",
                           "SummaryAndSvg"};
    return names[info.index];
}

// Standard output is a pipe here: a Windows program that turned LF into CR LF there, or wrote
// colour where nobody asked for it, would differ.
INSTANTIATE_TEST_SUITE_P(Formats, KlineDecodeUnderWine,
                         ::testing::Values(Invocation{{}, nullptr},
                                           Invocation{{"--p1", "1", "--p4", "5"}, nullptr},
                                           Invocation{{"--color", "always"}, nullptr},
                                           Invocation{{"-f", "csv"}, nullptr},
                                           Invocation{{"-f", "pcapng"}, nullptr},
                                           Invocation{{"-f", "pcapng", "-o", "OUT"}, "file"},
                                           Invocation{{"--summary", "--svg", "OUT"}, "file"}),
                         InvocationName);

// On a console (Wine makes one of a terminal) the lines are in colour, as on a Linux terminal;
// asked for none, they are plain.
TEST(KlineDecodeOnAConsole, ShowsColourUnlessAskedNotTo) {
    TempDir dir;
    PtyPair pty;
    const std::string log = dir.Path() + "151224_101500.log";
    WriteFileBytes(log, session::SessionLog());
    const auto onConsole = [&](std::vector<std::string> args) {
        args.push_back(WineSession::WindowsPath(log));
        const ProgramResult run = WineSession::Current().RunOnTerminal(
            pty.SlavePath(), WindowsProgram("kline-decode.exe"), args, 120s);
        EXPECT_EQ(run.status, 0) << run.errors;
        return run.output;
    };
    constexpr std::string_view kTesterColour = "\033[36m";
    const std::string coloured = onConsole({"--no-summary"});
    EXPECT_NE(coloured.find("StartCommunication"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find(kTesterColour), std::string::npos) << coloured;
    const std::string plain = onConsole({"--no-summary", "--color", "never"});
    EXPECT_NE(plain.find("StartCommunication"), std::string::npos) << plain;
    EXPECT_EQ(plain.find(kTesterColour), std::string::npos) << plain;
}

}  // namespace
