#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "decode/message.h"

namespace decode {

// A picture of a stretch of the session: the tester and the ECU as two lanes, each message a
// box at its place in time labelled with its service, the response time drawn from each request
// to its answer, failures in red, bytes of no known direction between the lanes. Keeps only the
// messages that start within the stretch.
class SvgTimeline final : public MessageSink {
  public:
    static constexpr double kDefaultSpanMs = 10'000;

    // From `fromMs` (or the first message, when negative) to `toMs` (or kDefaultSpanMs later,
    // when negative).
    SvgTimeline(double fromMs, double toMs) : fromMs_(fromMs), toMs_(toMs) {}
    void OnMessage(const Message& message) override;
    std::string Render(std::string_view title) const;

  private:
    struct Box {
        double startMs;
        double endMs;
        Direction direction;
        MessageKind kind;
        bool failed;
        double responseTimeMs;
        std::string label;
    };
    double fromMs_;
    double toMs_;
    std::vector<Box> boxes_;
};

}  // namespace decode
