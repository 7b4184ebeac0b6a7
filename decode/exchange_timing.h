#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "decode/message.h"
#include "decode/time_histogram.h"
#include "kline/timing_window.h"

namespace decode {

// Pairs each request with its answers (a ResponsePending and the answer after it included) and
// measures, from the messages' estimated start and end times, the ECU's response time P2 (request
// end to answer start, or from the answer before it) and the tester's pause P3 (last answer end
// to the next request). Each is checked against the window of the message's standard; after a
// ResponsePending the answer may take up to P2*.
class ExchangeTiming {
  public:
    struct EcuTimes {
        TimeHistogram p2;
        TimeHistogram p3;
    };
    struct OutOfWindow {
        double atMs;
        std::uint64_t lineNumber;
        int ecu;
        const char* parameter;  // "P2", "P2*", "P3"
        double ms;
        kline::TimingWindow window;
    };
    static constexpr std::size_t kListed = 20;

    // Fills in the message's timing fields.
    void OnMessage(Message& message);
    // A new capture: nothing pairs across it.
    void Reset();

    const std::map<int, EcuTimes>& PerEcu() const {
        return perEcu_;
    }  // by the ECU's address, -1 unknown
    const std::vector<OutOfWindow>& FirstOutOfWindow() const { return outOfWindow_; }
    std::uint64_t OutOfWindowCount() const { return outOfWindowCount_; }
    std::uint64_t Unanswered() const { return unanswered_; }

  private:
    struct Request {
        int service;
        double lastEndMs;  // of the request, then of each answer to it
        bool answered = false;
        bool pending = false;
    };
    struct Answer {
        double endMs;
        int ecu;
    };
    void Record(Message& m, TimeHistogram& times, const char* parameter, double ms, int ecu,
                const kline::TimingWindow& window);

    bool hasRequest_ = false;
    Request request_{};
    bool hasAnswer_ = false;
    Answer answer_{};
    std::map<int, EcuTimes> perEcu_;
    std::vector<OutOfWindow> outOfWindow_;
    std::uint64_t outOfWindowCount_ = 0;
    std::uint64_t unanswered_ = 0;
};

}  // namespace decode
