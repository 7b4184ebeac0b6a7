#pragma once
#include <cstdint>
#include <string>

namespace sim {

// The message timing of a K-line session in ms, each measured from the end of one byte to the
// start of the next, as ISO 14230-2 defines them.
struct SessionTiming {
    std::uint32_t baud = 10400;
    double p1 = 1;    // ECU inter-byte
    double p2 = 30;   // end of request to response
    double p3 = 100;  // end of response to the next request
    double p4 = 5;    // tester inter-byte
};

// Empty when the baud rate is usable, otherwise what is wrong.
std::string CheckBaud(const SessionTiming& timing);

// Empty when every time lies inside its ISO 14230 window and the baud rate is usable, otherwise
// what is wrong.
std::string CheckIso14230Windows(const SessionTiming& timing);

}  // namespace sim
