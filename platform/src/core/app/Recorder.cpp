// The run's recording (app/Recorder.h).

#include "app/Recorder.h"

#include <algorithm>

namespace Host {
namespace App {
namespace detail {

namespace {
// Room kept under the largest replay file for the closing line.
const size_t kHeadroom = 256;
}  // namespace

void Recorder::Begin(long long now, long long clockOrigin) {
    on_ = true;
    closed_ = false;
    overflowed_ = false;
    origin_ = now;
    clockOrigin_ = clockOrigin;
    last_ = 0;
    body_.clear();
    Line(0, "start");
}

void Recorder::SetHeader(int logic, const std::string& ticket) {
    header_ = "logic " + std::to_string(logic) + "\nticket " + ticket + "\n";
}

void Recorder::Line(long long time, const std::string& words) {
    if (!on_ || closed_ || overflowed_) return;
    // Times never go backwards in a recording, whatever clock they were read from.
    last_ = std::max(last_, time);
    std::string line = std::to_string(last_) + " " + words + "\n";
    if (body_.size() + line.size() + kHeadroom > static_cast<size_t>(kMaxReplayBytes)) {
        overflowed_ = true;
        return;
    }
    body_ += line;
    if (words == "quit" || words.rfind("quit ", 0) == 0) closed_ = true;
}

void Recorder::Step(long long now, const std::string& words) { Line(now - origin_, words); }

void Recorder::Clock(long long ticks) { Line(ticks - clockOrigin_, "clock"); }

void Recorder::Seed(long long now, uint32_t seed) { Line(now - origin_, "seed " + std::to_string(seed)); }

std::string Recorder::Text() const {
    int format = header_.empty() ? kPlainReplayFormat : kTicketedReplayFormat;
    std::string text = std::string(kReplayFormatWord) + " " + std::to_string(format) + "\n" + header_ + body_;
    if (!closed_) text += std::to_string(last_) + " quit 0\n";
    return text;
}

}  // namespace detail
}  // namespace App
}  // namespace Host
