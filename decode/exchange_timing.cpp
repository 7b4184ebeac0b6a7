#include "decode/exchange_timing.h"

#include "kline/iso14230_2.h"
#include "kline/iso14230_3.h"
#include "kline/iso9141_2.h"

namespace decode {
namespace {
namespace kwp = kline::iso14230_3;
}

void ExchangeTiming::Reset() {
    if (hasRequest_ && !request_.answered) ++unanswered_;
    hasRequest_ = hasAnswer_ = false;
}

void ExchangeTiming::Record(Message& m, TimeHistogram& times, const char* parameter, double ms,
                            int ecu, const kline::TimingWindow& window) {
    times.Add(ms);
    if (window.Contains(ms)) return;
    m.outsideWindow = true;
    ++outOfWindowCount_;
    if (outOfWindow_.size() < kListed)
        outOfWindow_.push_back({m.startMs, m.lineNumber, ecu, parameter, ms, window});
}

void ExchangeTiming::OnMessage(Message& m) {
    if (m.kind != MessageKind::Raw && !m.IsFramed()) {
        // An init starts a new session.
        Reset();
        return;
    }
    if (!m.IsFramed() || m.service < 0) return;
    const kline::MessageTiming& w =
        m.kind == MessageKind::Iso9141 ? kline::iso9141_2::kTiming : kline::iso14230_2::kTiming;
    if (m.direction == Direction::TesterToEcu) {
        if (hasRequest_ && !request_.answered) ++unanswered_;
        if (hasAnswer_) {
            m.pauseBeforeMs = m.startMs - answer_.endMs;
            Record(m, perEcu_[answer_.ecu].p3, "P3", m.pauseBeforeMs, answer_.ecu, w.p3);
        }
        hasRequest_ = true;
        request_ = {m.service, m.endMs};
        hasAnswer_ = false;
        return;
    }
    if (m.direction != Direction::EcuToTester || !hasRequest_) return;
    const auto data = m.Data();
    const bool answers =
        m.service == (request_.service | kwp::kPositiveResponseBit) ||
        (m.service == kwp::kNegativeResponse && data.size() >= 2 && data[1] == request_.service);
    if (!answers) return;
    m.responseTimeMs = m.startMs - request_.lastEndMs;
    if (request_.pending)
        Record(m, perEcu_[m.source].p2, "P2*", m.responseTimeMs, m.source,
               {w.p2.minMs, kwp::kP2ExtendedMaxMs});
    else
        Record(m, perEcu_[m.source].p2, "P2", m.responseTimeMs, m.source, w.p2);
    request_.lastEndMs = m.endMs;
    request_.pending = m.responsePending;
    request_.answered = request_.answered || !m.responsePending;
    hasAnswer_ = true;
    answer_ = {m.endMs, m.source};
}

}  // namespace decode
