/*
 * Runs one configuration as a state machine over Phase: Version polls MON-VER and plans the steps
 * from its protocol version, then each step goes through Poll (legacy steps that patch a setting),
 * Set and, for a serial-rate change, Heard, before Finish records an outcome and Next opens the
 * following step. due_ marks a frame that TakeDue has not yet handed out. While it is set,
 * incoming frames and Tick are ignored, so each deadline counts from the moment of writing.
 * Outcomes accumulate in order, MON-VER's first.
 */
#include "ubx/UbxConfigRun.h"

#include <algorithm>

#include "ubx/UbxDecode.h"

namespace ubx {
std::vector<uint8_t> ConfigRun::Frame(MessageType type, const std::vector<uint8_t>& payload) const {
  std::vector<uint8_t> frame(payload.size() + kFrameOverhead);
  WriteFrame(type, payload.data(), payload.size(), frame.data());
  return frame;
}

// Nothing goes out while a written frame is still awaited (due_ false), or in Done or Heard.
// Setting deadline_ here makes Tick's 3 s count from the write.
std::vector<uint8_t> ConfigRun::TakeDue(double now) {
  if (!due_ || phase_ == Phase::Done || phase_ == Phase::Heard) return {};
  due_ = false;
  deadline_ = now + kAnswerSeconds;
  if (phase_ == Phase::Version) return Frame(kMonVerType, {});
  const Step& s = steps_[step_];
  // The poll goes out under the step's own class and id, which is why Frame takes a frame of the
  // step's type as the poll's answer.
  return Frame(s.type, phase_ == Phase::Poll ? s.poll : s.payload);
}

bool ConfigRun::Acknowledgement(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n,
                                bool& ack) const {
  // Only an ACK naming the current step's class and id counts; any other ACK returns false and is
  // ignored.
  const MessageType type = steps_[step_].type;
  Message m;
  if (cls != kClassAck || !DecodePayload(cls, id, p, n, m) || m.ack.cls != type.cls ||
      m.ack.id != type.id)
    return false;
  ack = m.ack.acknowledged;
  return true;
}

void ConfigRun::Frame(uint8_t cls, uint8_t id, const uint8_t* p, std::size_t n, double now) {
  // Any intact frame also counts as heard, so a Heard phase may end and open the next step before
  // this frame is examined.
  Heard(now);
  if (due_ || phase_ == Phase::Done || phase_ == Phase::Heard) return;
  if (phase_ == Phase::Version) {
    // Other frames, and a MON-VER that fails to parse, are ignored until Tick's deadline.
    if (cls != kMonVerType.cls || id != kMonVerType.id || !ParseMonVer(p, n, version_)) return;
    outcomes_.push_back({"MON-VER", Result::Answered,
                         VersionLine(version_) + (version_.protocol >= kKeyValueProtocol
                                                      ? " (key/value configuration)"
                                                      : " (legacy configuration)")});
    // Planned only now, because the protocol version picks the interface: 27.31 plans CFG-VALSET
    // steps, 18.00 legacy ones.
    steps_ = PlanSteps(settings_, version_.protocol);
    step_ = 0;
    Next();
    return;
  }
  const Step& s = steps_[step_];
  const bool awaitsAnswer = phase_ == Phase::Poll || !s.expect.empty();
  if (awaitsAnswer && cls == s.type.cls && id == s.type.id) {
    answered_ = true;
    // A later frame of the same type replaces an earlier answer.
    answer_.assign(p, p + n);
  }
  bool ack = false;
  if (Acknowledgement(cls, id, p, n, ack)) {
    // An ACK-NAK ends only this step; the following steps still run.
    if (!ack) return Finish(Result::Refused);
    acknowledged_ = true;
  }
  // The acknowledgement and the answer may come in either order; the step waits for both.
  if (!acknowledged_ || (awaitsAnswer && !answered_)) return;
  if (phase_ == Phase::Poll) {
    // The receiver's own setting, patched: then the command itself.
    Step& step = steps_[step_];
    if (!step.patch(answer_, step.payload))
      return Finish(Result::NotSent, "the receiver's answer to its poll does not hold the setting");
    phase_ = Phase::Set;
    due_ = true;
    // Cleared so the poll's acknowledgement is not taken for the command's.
    answered_ = acknowledged_ = false;
    return;
  }
  if (!s.expect.empty()) {
    KeyValues got;
    std::string differs;
    // The result is ignored: an answer that fails to parse leaves no pairs read, so every expected
    // value is reported as not read.
    ParseValGetAnswer(answer_.data(), answer_.size(), got);
    for (const auto& [key, value] : s.expect) {
      const auto read = std::find_if(got.begin(), got.end(), [&key = key](const auto& kv) { return kv.first == key; });
      if (read != got.end() && read->second == value) continue;
      // Expecting rate 5 Hz but reading rate 1 Hz gives "read back as rate 1 Hz".
      differs += (differs.empty() ? "" : ", ") +
                 (read == got.end() ? Describe(key, value) + " not read" : Describe(key, read->second));
    }
    if (!differs.empty()) return Finish(Result::Differs, "read back as " + differs);
    return Finish(Result::Acknowledged, "read back as set");
  }
  if (s.baudAfter > 0) {
    // The step is recorded now, but step_ advances only in Heard, after the port has switched.
    outcomes_.push_back({s.what, Result::Acknowledged, {}});
    rateSwitch_ = s.baudAfter;
    switchedAt_ = now;
    phase_ = Phase::Heard;
    deadline_ = now + kAnswerSeconds;
    return;
  }
  Finish(Result::Acknowledged);
}

void ConfigRun::Heard(double now) {
  // Advances only once TakeRateSwitch has cleared rateSwitch_ and something is heard strictly
  // after the acknowledgement.
  if (phase_ != Phase::Heard || rateSwitch_ != 0 || now <= switchedAt_) return;
  ++step_;
  Next();
}

int ConfigRun::TakeRateSwitch() {
  const int rate = rateSwitch_;
  rateSwitch_ = 0;
  return rate;
}

void ConfigRun::Tick(double now) {
  // While due_ is set the frame has not gone out, so no deadline applies yet.
  if (phase_ == Phase::Done || due_ || now < deadline_) return;
  if (phase_ == Phase::Version) {
    outcomes_.push_back({"MON-VER", Result::NoAnswer, "no u-blox receiver answered at this rate"});
    phase_ = Phase::Done;
    return;
  }
  if (phase_ == Phase::Heard) {
    outcomes_.push_back({steps_[step_].what, Result::NoAnswer,
                         "nothing heard at " + std::to_string(steps_[step_].baudAfter) +
                             " bit/s afterwards"});
    phase_ = Phase::Done;  // what follows would go out at a rate nobody hears
    return;
  }
  // A timed-out step is recorded, and the run moves on to the next.
  Finish(Result::NoAnswer);
}

// The step's outcome, then the next step.
void ConfigRun::Finish(Result result, std::string detail) {
  outcomes_.push_back({steps_[step_].what, result, std::move(detail)});
  ++step_;
  Next();
}

void ConfigRun::Next() {
  answered_ = acknowledged_ = false;
  answer_.clear();
  if (step_ >= steps_.size()) {
    phase_ = Phase::Done;
    return;
  }
  // A step with a patch starts with its poll.
  phase_ = steps_[step_].patch ? Phase::Poll : Phase::Set;
  due_ = true;
}

bool ConfigRun::Passed() const {
  // Any Refused, NotSent, NoAnswer or Differs fails, including a Heard timeout recorded after that
  // step's Acknowledged.
  if (phase_ != Phase::Done || outcomes_.empty()) return false;
  for (const Outcome& o : outcomes_)
    if (o.result != Result::Answered && o.result != Result::Acknowledged) return false;
  return true;
}

std::string ConfigRun::ResultText(const Outcome& o) {
  switch (o.result) {
    case Result::Answered: return o.detail;
    case Result::Acknowledged: return o.detail.empty() ? "acknowledged" : o.detail;
    case Result::Refused: return "refused (ACK-NAK)";
    case Result::NotSent: return "not sent: " + o.detail;
    case Result::NoAnswer: return o.detail.empty() ? "no answer within 3 s" : o.detail;
    case Result::Differs: return o.detail;
  }
  return {};
}

}  // namespace ubx
