#include "tools/kline/session_timing.h"

#include <cstdio>

namespace kline {
namespace {

std::string OutOf(const char* name, double value, const char* window) {
    char text[96];
    std::snprintf(text, sizeof text, "%s = %g ms lies outside %s", name, value, window);
    return text;
}

}  // namespace

std::string CheckIso14230Windows(const SessionTiming& t) {
    if (t.baud < 100 || t.baud > 1'000'000) return "baud rate must lie between 100 and 1000000";
    if (!(t.p1 >= 0 && t.p1 <= 20)) return OutOf("P1", t.p1, "0..20 ms");
    if (!(t.p2 >= 25 && t.p2 <= 50)) return OutOf("P2", t.p2, "25..50 ms");
    if (!(t.p3 >= 55 && t.p3 <= 5000)) return OutOf("P3", t.p3, "55..5000 ms");
    if (!(t.p4 >= 5 && t.p4 <= 20)) return OutOf("P4", t.p4, "5..20 ms");
    return {};
}

}  // namespace kline
