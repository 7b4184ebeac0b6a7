#pragma once

namespace kline {

// A range of times in ms that a standard allows, both ends included.
struct TimingWindow {
    double minMs;
    double maxMs;

    constexpr bool Contains(double ms) const { return ms >= minMs && ms <= maxMs; }
};

// The four message timing parameters of a K-line session, each measured from the end of one
// byte to the start of the next: P1 ECU inter-byte, P2 request end to response start (or between
// two responses), P3 response end to the next request, P4 tester inter-byte.
struct MessageTiming {
    TimingWindow p1;
    TimingWindow p2;
    TimingWindow p3;
    TimingWindow p4;
};

// The normal timing that ISO 9141-2 and ISO 14230-2 both set.
inline constexpr MessageTiming kIsoNormalTiming = {{0, 20}, {25, 50}, {55, 5000}, {5, 20}};

}  // namespace kline
