// tarvel-make-log LINES FILE: writes a capture log of LINES frame lines of the simulator's KWP2000
// session, one message a line, stamped as a capture with a 10 ms read timeout stamps them, for
// measuring kline-decode on logs of any length.
#include <cstdio>
#include <string>

#include "capture/capture_log.h"
#include "capture/capture_log_format.h"
#include "tools/sim/kwp2000_session.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarvel-make-log LINES FILE\n");
        return 2;
    }
    const unsigned long long lines = std::stoull(argv[1]);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    constexpr std::uint32_t kReadTimeoutMs = 10;
    sim::Kwp2000Session session(sim::SessionTiming{});
    constexpr const char* kPort = "COM1";
    std::string line;
    AppendLogPrefix(line, 0);
    line.append(OpenLineText(kPort, 10400, kReadTimeoutMs, true, false))
        .append(capture_log::kLineBreak);
    std::uint32_t offset = 0;
    for (unsigned long long i = 0; i < lines; ++i) {
        const sim::TimedFrame frame = *session.Next();
        offset = static_cast<std::uint32_t>(frame.End() / sim::kNanosPerMilli) + kReadTimeoutMs;
        AppendLogPrefix(line, offset);
        AppendHex(line, frame.bytes);
        line += capture_log::kLineBreak;
        if (line.size() > (1 << 16)) {
            std::fwrite(line.data(), 1, line.size(), out);
            line.clear();
        }
    }
    AppendLogPrefix(line, offset + 100);
    line.append(CloseLineText(kPort)).append(capture_log::kLineBreak);
    std::fwrite(line.data(), 1, line.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}
