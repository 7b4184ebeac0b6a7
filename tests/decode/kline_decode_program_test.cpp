// kline-decode as a user runs it: bad input, a log that is still growing, its CSV, the pcapng read
// back by tshark with the dissector shipped beside it, and the SVG timeline.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <QByteArray>
#include <QXmlStreamReader>
#include <ctime>
#include <fstream>
#include <sstream>

#include "decode_fixture.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace {

using namespace session;

void WriteFile(const std::string& path, std::string_view text,
               std::ios::openmode mode = std::ios::trunc) {
    std::ofstream file(path, std::ios::binary | mode);
    file << text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The fields of an RFC 4180 row.
std::vector<std::string> CsvFields(const std::string& row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"')
            fields.back() += row[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

}  // namespace

TEST(KlineDecodeProgram, BadLinesNamedWithFileAndLineTheRestDecodesNotALogFails) {
    TempDir dir;
    const std::string log = dir.Path() + "151224_101500.log";
    WriteFile(log, std::string(kOpenLine) + FrameLine(100, kTesterPresent) +
                       "0000000140: 82 F1 1\r\n" + FrameLine(300, kTesterPresent) +
                       "0000000400: 8");
    const ProgramResult good = RunProgram({KLINE_DECODE_PATH, log});
    EXPECT_EQ(good.status, 0) << good.errors;
    EXPECT_NE(good.errors.find(log + ":3: "), std::string::npos) << good.errors;
    EXPECT_NE(good.errors.find(log + ":5: "), std::string::npos)
        << "the last line, cut short: " << good.errors;
    EXPECT_NE(good.output.find("bad log lines skipped: 2"), std::string::npos) << good.output;
    const auto lines = Lines(good.output);
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const auto& l) { return l.find("  TesterPresent ") != std::string::npos; }),
              2);

    const std::string csv = dir.Path() + "export.csv";
    WriteFile(csv, "offset_ms,direction\r\n1,2\r\n");
    const std::string missing = dir.Path() + "missing.log";
    const ProgramResult bad = RunProgram({KLINE_DECODE_PATH, csv, log, missing});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errors.find(csv + ": not a capture log (line 1: "), std::string::npos)
        << bad.errors;
    EXPECT_NE(bad.errors.find(missing + ": No such file or directory"), std::string::npos)
        << bad.errors;
    EXPECT_NE(bad.output.find("== " + log + " =="), std::string::npos)
        << "the good log is still decoded";

    EXPECT_EQ(RunProgram({KLINE_DECODE_PATH, "--format", "xml", log}).status, 2);
    EXPECT_EQ(RunProgram({KLINE_DECODE_PATH, "--follow", log, log}).status, 2);
}

TEST(KlineDecodeProgram, FollowsAGrowingLogAndHoldsAPartLineUntilItsBreak) {
    TempDir dir;
    const std::string log = dir.Path() + "151224_101500.log";
    WriteFile(log, std::string(kOpenLine) + FrameLine(412, {0x00}));
    platform::UniqueFd watch(::inotify_init1(IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.get(), log.c_str(), IN_ACCESS), 0);

    ChildProcess decoder({KLINE_DECODE_PATH, "--follow", "--color", "never", log});
    ASSERT_TRUE(decoder.ReadOutputUntil("fast init wake-up", 10s))
        << decoder.Output() << decoder.Errors();

    // Half a line, as a capture writing it might leave it for a moment. Once the decoder has read
    // it (the file's access event says so), the rest of the line follows.
    const std::string line = FrameLine(486, kStartCommunication);
    char events[4096];
    while (::read(watch.get(), events, sizeof events) < 0 && errno == EAGAIN) {
    }
    WriteFile(log, line.substr(0, 18), std::ios::app);
    pollfd pfd{watch.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10'000), 1) << "the decoder never read the half line";
    WriteFile(log, line.substr(18), std::ios::app);
    ASSERT_TRUE(decoder.ReadOutputUntil("81 10 F1 81 03", 10s))
        << decoder.Output() << decoder.Errors();
    EXPECT_NE(decoder.Output().find("StartCommunication"), std::string::npos);

    WriteFile(log, FrameLine(529, kKeyBytes) + "0000000900: Close COM1\r\n", std::ios::app);
    EXPECT_EQ(decoder.Wait(10s), 0) << "the close line ends the follow";
    EXPECT_EQ(decoder.Errors(), "") << "no line was read in halves";
    EXPECT_NE(decoder.Output().find("StartCommunication positive response"), std::string::npos);
    EXPECT_NE(decoder.Output().find("Summary"), std::string::npos);
}

TEST(KlineDecodeProgram, CsvOneRowAMessageQuotedWhereNeeded) {
    TempDir dir;
    const std::string log = dir.Path() + "151224_101500.log";
    WriteFile(log, SessionLog());
    const ProgramResult r = RunProgram({KLINE_DECODE_PATH, "-f", "csv", log});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto rows = Lines(r.output);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(
        rows[0],
        "offset_ms,direction,source,target,protocol,service,name,length,checksum_ok,hex,notes");
    for (const auto& row : rows) EXPECT_EQ(CsvFields(row).size(), 11u) << row;
    const auto keyBytes = CsvFields(rows[3]);
    EXPECT_EQ(keyBytes[1], "ECU>tester");
    EXPECT_EQ(keyBytes[2], "10");
    EXPECT_EQ(keyBytes[3], "F1");
    EXPECT_EQ(keyBytes[5], "C1");
    EXPECT_EQ(keyBytes[6], "StartCommunication positive response");
    EXPECT_EQ(keyBytes[7], "7");
    EXPECT_EQ(keyBytes[8], "1");
    EXPECT_TRUE(keyBytes[10].starts_with("key bytes EF 8F, keyword 2031")) << keyBytes[10];
    EXPECT_EQ(CsvFields(rows[7])[8], "0") << "the bad checksum";
}

TEST(KlineDecodeProgram, TsharkReadsThePcapngWithTheShippedDissector) {
    ASSERT_TRUE(std::string(TSHARK_PATH).find("NOTFOUND") == std::string::npos)
        << "tshark is missing: scripts/install-deps.sh installs it";
    TempDir dir;
    const std::string log = dir.Path() + "151224_101500.log";
    const std::string pcap = dir.Path() + "session.pcapng";
    WriteFile(log, SessionLog());
    const ProgramResult written = RunProgram({KLINE_DECODE_PATH, "-f", "pcapng", "-o", pcap, log});
    ASSERT_EQ(written.status, 0) << written.errors;

    auto tshark = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {TSHARK_PATH, "-X",
                                         std::string("lua_script:") + KLINE_LUA_PATH, "-r", pcap};
        argv.insert(argv.end(), args.begin(), args.end());
        const ProgramResult r = RunProgram(argv);
        EXPECT_EQ(r.status, 0) << r.errors;
        return Lines(r.output);
    };
    const auto rows = tshark({"-T", "fields", "-E", "separator=|", "-e", "kline.kind", "-e",
                              "kline.direction", "-e", "kline.source", "-e", "kline.service", "-e",
                              "kline.checksum_ok", "-e", "frame.packet_flags_direction"});
    const std::vector<std::string> expected = {
        "3|tester>ECU||||0x00000002",
        "1|tester>ECU|0xf1|StartCommunication|1|0x00000002",
        "1|ECU>tester|0x10|StartCommunication positive response|1|0x00000001",
        "1|tester>ECU|0xf1|SecurityAccess|1|0x00000002",
        "1|ECU>tester|0x10|negativeResponse|1|0x00000001",
        "1|tester>ECU|0xf1|TesterPresent|1|0x00000002",
        "1|ECU>tester|0x10|TesterPresent positive response|0|0x00000001",
        "1|tester>ECU|0xf1|TesterPresent|1|0x00000002",
    };
    EXPECT_EQ(rows, expected);

    EXPECT_EQ(tshark({"-Y", "kline.checksum_ok == 0"}).size(), 1u);
    EXPECT_EQ(tshark({"-Y", "kline.nrc == 0x33"}).size(), 1u);
    EXPECT_EQ(
        tshark({"-Y", "kline.service == \"TesterPresent\" && kline.direction == \"tester>ECU\""})
            .size(),
        2u);
    const auto info = tshark({"-Y", "kline.nrc", "-T", "fields", "-e", "_ws.col.Info"});
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find("SecurityAccess: securityAccessDenied"), std::string::npos) << info[0];

    // The log's name gives the local date and time of the open line; offsets the rest.
    std::tm named{};
    named.tm_year = 2024 - 1900;
    named.tm_mon = 11;
    named.tm_mday = 15;
    named.tm_hour = 10;
    named.tm_min = 15;
    named.tm_isdst = -1;
    const auto times = tshark({"-T", "fields", "-e", "frame.time_epoch"});
    ASSERT_EQ(times.size(), 8u);
    const double wakeUp = std::stod(times[0]) - static_cast<double>(std::mktime(&named));
    const double byteMs = 10.0 / 10.4;
    EXPECT_NEAR(wakeUp, (412 - 10 - byteMs) / 1000, 1e-5)
        << "its first byte began 10 ms and a byte before the stamp";
}

TEST(KlineDecodeProgram, SvgIsWellFormedWithOneBoxAMessageFailuresRed) {
    TempDir dir;
    const std::string log = dir.Path() + "151224_101500.log";
    const std::string svg = dir.Path() + "timeline.svg";
    WriteFile(log, SessionLog());
    // The stretch leaves out the last TesterPresent, at 6000 ms.
    const ProgramResult r = RunProgram(
        {KLINE_DECODE_PATH, "--summary", "--svg", svg, "--from", "0", "--to", "2000", log});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string text = ReadFileBytes(svg);
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    int boxes = 0, red = 0, responseTimes = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString cls = xml.attributes().value("class").toString();
        if (xml.name() == QLatin1String("rect") && cls.startsWith("msg ")) {
            ++boxes;
            red += cls.contains("failed");
        }
        responseTimes += xml.name() == QLatin1String("line") && cls == "p2";
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(boxes, 7);
    EXPECT_EQ(red, 2) << "the refusal and the bad checksum";
    EXPECT_EQ(responseTimes, 3);
    EXPECT_NE(text.find("securityAccessDenied"), std::string::npos);
}
