#include "tools/sim/session_timing.h"

#include <cstdio>

#include "kline/iso14230_2.h"

namespace sim {
namespace iso14230_2 = kline::iso14230_2;

namespace {

// Empty when `value` lies in `window`, otherwise what is wrong.
std::string OutOf(const char* name, double value, const kline::TimingWindow& window) {
    if (window.Contains(value)) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%s = %g ms lies outside %g..%g ms", name, value, window.minMs,
                  window.maxMs);
    return text;
}

}  // namespace

std::string CheckBaud(const SessionTiming& t) {
    if (t.baud < 100 || t.baud > 1'000'000) return "baud rate must lie between 100 and 1000000";
    return {};
}

std::string CheckIso14230Windows(const SessionTiming& t) {
    if (std::string wrong = CheckBaud(t); !wrong.empty()) return wrong;
    const kline::MessageTiming& w = iso14230_2::kTiming;
    for (std::string wrong : {OutOf("P1", t.p1, w.p1), OutOf("P2", t.p2, w.p2),
                              OutOf("P3", t.p3, w.p3), OutOf("P4", t.p4, w.p4)})
        if (!wrong.empty()) return wrong;
    return {};
}

}  // namespace sim
