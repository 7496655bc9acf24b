#include "hosts/headless/headless_pc.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"

namespace hosts {

HeadlessPc::HeadlessPc(std::filesystem::path folder) : machine_(*this, pc::Dos(std::move(folder))) {
  machine_.speaker.Attach(this);
}

void HeadlessPc::PressAt(std::int64_t tick, pc::Key key) {
  const pc::Nanos at = pc::TickStart(tick);
  auto it = std::upper_bound(timed_keys_.begin(), timed_keys_.end(), at,
                             [](pc::Nanos t, const TimedKey& k) { return t < k.at; });
  timed_keys_.insert(it, {at, key});
}

void HeadlessPc::Queue(pc::Key key) {
  idle_keys_.push_back(key);
  idle_delays_.push_back(pending_delay_);
  pending_delay_ = 0;
}
void HeadlessPc::QueueDelay(int ticks) {
  pending_delay_ += std::max(ticks, 0);
}

void HeadlessPc::ScheduleKey(std::uint64_t wait, pc::Nanos at, pc::Key key, bool caps_lock) {
  schedule_.push_back({wait, at, true, key, caps_lock});
}
void HeadlessPc::ScheduleClock(std::uint64_t wait, pc::Nanos at) {
  schedule_.push_back({wait, at, false, {}, false});
}
std::size_t HeadlessPc::ScheduledLeft() const {
  return schedule_.size() - next_scheduled_;
}

std::uint64_t HeadlessPc::TimeOfDay() {
  if (next_time_of_day_ < times_of_day_.size()) return times_of_day_[next_time_of_day_++];
  if (!times_of_day_.empty() && mismatch_.empty()) {
    mismatch_ = "the program asked for the time of day more often than the record has it";
  }
  if (fixed_time_of_day_) return *fixed_time_of_day_ + static_cast<std::uint64_t>(now_);
  return pc::Host::TimeOfDay();
}

bool HeadlessPc::DeliverScheduled(pc::Nanos deadline) {
  const std::uint64_t wait = machine_.waits();
  const pc::Nanos end = std::max(deadline, now_);
  bool any = false;
  while (next_scheduled_ < schedule_.size() && schedule_[next_scheduled_].wait <= wait) {
    const ScheduledInput& s = schedule_[next_scheduled_++];
    if (mismatch_.empty() && (s.wait < wait || s.at < now_ || s.at > end)) {
      const auto tick = [](pc::Nanos t) {
        return t == pc::kForever ? std::string("ever") : std::to_string(pc::TickAt(t));
      };
      mismatch_ = std::string(s.is_key ? "a key" : "a clock") + " of wait " +
                  std::to_string(s.wait) + " at tick " + tick(s.at) +
                  " does not fit the replay, whose wait " + std::to_string(wait) +
                  " runs from tick " + tick(now_) + " to tick " + tick(end);
    }
    now_ = std::clamp(s.at, now_, end);
    if (!s.is_key) {
      // The wait came back at that time without a key.
      if (now_ < end) clock_cut_ = true;
      continue;
    }
    machine_.keyboard.caps_lock = s.caps_lock;
    machine_.keyboard.Press(s.key);
    any = true;
  }
  return any;
}
void HeadlessPc::Queue(std::string_view characters) {
  for (char c : characters) Queue(pc::CharKey(static_cast<std::uint8_t>(c)));
}
void HeadlessPc::QueueF(int n) {
  static constexpr pc::Scan kF[12] = {
      pc::Scan::kF1, pc::Scan::kF2, pc::Scan::kF3, pc::Scan::kF4,  pc::Scan::kF5,  pc::Scan::kF6,
      pc::Scan::kF7, pc::Scan::kF8, pc::Scan::kF9, pc::Scan::kF10, pc::Scan::kF11, pc::Scan::kF12};
  Queue(pc::ExtendedKey(kF[std::clamp(n, 1, 12) - 1]));
}
void HeadlessPc::QueueAlt(char letter) {
  Queue(pc::AltKey(letter));
}
void HeadlessPc::QueueExtended(pc::Scan scan) {
  Queue(pc::ExtendedKey(scan));
}

void HeadlessPc::DeliverDue() {
  std::size_t n = 0;
  while (n < timed_keys_.size() && timed_keys_[n].at <= now_)
    machine_.keyboard.Press(timed_keys_[n++].key);
  timed_keys_.erase(timed_keys_.begin(), timed_keys_.begin() + static_cast<std::ptrdiff_t>(n));
}

void HeadlessPc::CatchUpFor(RunAhead::Tell why) {
  ahead_.CatchUp(why, [this](pc::Nanos to) {
    now_ = to;
    DeliverDue();
  });
}

void HeadlessPc::CatchUp(pc::Machine&) {
  if (run_ahead_) CatchUpFor(RunAhead::Tell::kFile);
}

void HeadlessPc::Wait(pc::Machine&, pc::Nanos deadline, bool wake_on_key) {
  ++presents_;
  if (run_ahead_) {
    if (on_wait_) on_wait_(*this);
    const pc::VideoMemory& video = machine_.video;
    const pc::Cursor& c = video.cursor;
    const pc::Cursor& s = shown_.cursor;
    const bool changed = video.page0 != shown_.page0 || c.row != s.row || c.column != s.column ||
                         c.start_line != s.start_line || c.end_line != s.end_line ||
                         c.visible != s.visible;
    if (changed) {
      CatchUpFor(RunAhead::Tell::kPicture);
      shown_.page0 = video.page0;
      shown_.cursor = video.cursor;
    }
    // Blinking text would be seen to blink during the pause.
    bool blinking = false;
    for (std::size_t i = 1; i < video.page0.size() && !blinking; i += 2) {
      blinking = (video.page0[i] & 0x80) != 0;
    }
    if (!wake_on_key && ahead_.Pause(deadline, {.blinking = blinking})) return;
  }
  if (next_scheduled_ < schedule_.size()) {
    clock_cut_ = false;
    const bool keys = DeliverScheduled(deadline);
    // A clock of the record ends this wait early, as it did in the run.
    if (!keys && clock_cut_) return;
  }
  for (;;) {
    if (on_wait_) on_wait_(*this);
    DeliverDue();
    if (wake_on_key && machine_.keyboard.HasKey()) return;
    pc::Nanos idle_due = 0;
    if (wake_on_key && next_idle_ < idle_keys_.size()) {
      idle_due = handed_at_ + pc::TickStart(idle_delays_[next_idle_]);
      if (now_ >= idle_due) {
        machine_.keyboard.Press(idle_keys_[next_idle_++]);
        handed_at_ = now_;
        if (next_idle_ == idle_keys_.size()) {
          idle_keys_.clear();
          idle_delays_.clear();
          next_idle_ = 0;
        }
        return;
      }
    }
    if (now_ >= deadline) return;
    pc::Nanos next = deadline;
    if (!timed_keys_.empty()) next = std::min(next, timed_keys_.front().at);
    if (idle_due > now_) next = std::min(next, idle_due);
    if (next == pc::kForever || next > time_limit_) throw HeadlessStall{Text()};
    now_ = std::max(now_, next);
  }
}

int HeadlessPc::RunProgram(pc::Machine&, const std::vector<std::string>& argv) {
  if (run_ahead_) CatchUpFor(RunAhead::Tell::kProgram);
  programs_.push_back(argv);
  return program_status_;
}

void HeadlessPc::OnSpeaker(const pc::SpeakerChange& change) {
  if (sounding_) {
    SpeakerTone t;
    t.start_ms = pc::ToMillis(last_on_.at);
    t.divisor = last_on_.divisor;
    t.frequency = last_on_.Frequency();
    t.duration_ms = pc::ToMillis(change.at - last_on_.at);
    tones_.push_back(t);
  }
  sounding_ = change.on;
  last_on_ = change;
}

void HeadlessPc::SetMonochrome(bool mono) {
  machine_.video.adapter =
      mono ? pc::AdapterAnswers::MonochromeVga() : pc::AdapterAnswers::ColourVga();
}

std::string HeadlessPc::Row(int row) const {
  std::string bytes;
  for (int c = 1; c <= pc::kColumns; ++c) bytes += static_cast<char>(machine_.video.Char(row, c));
  return pc::Cp437ToUtf8(bytes);
}

std::string HeadlessPc::Text() const {
  std::string out;
  for (int r = 1; r <= pc::kRows; ++r) out += Row(r) + "\n";
  return out;
}

std::string HeadlessPc::Attributes(int row) const {
  std::string out;
  char buf[3];
  for (int c = 1; c <= pc::kColumns; ++c) {
    std::snprintf(buf, sizeof buf, "%02X", machine_.video.Attr(row, c));
    out += buf;
  }
  return out;
}

bool HeadlessPc::ScreenContains(std::string_view utf8) const {
  for (int r = 1; r <= pc::kRows; ++r) {
    if (Row(r).find(utf8) != std::string::npos) return true;
  }
  return false;
}

}  // namespace hosts
