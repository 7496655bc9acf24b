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
  for (;;) {
    if (on_wait_) on_wait_(*this);
    DeliverDue();
    if (wake_on_key && machine_.keyboard.HasKey()) return;
    if (wake_on_key && next_idle_ < idle_keys_.size()) {
      machine_.keyboard.Press(idle_keys_[next_idle_++]);
      if (next_idle_ == idle_keys_.size()) {
        idle_keys_.clear();
        next_idle_ = 0;
      }
      return;
    }
    if (now_ >= deadline) return;
    pc::Nanos next = deadline;
    if (!timed_keys_.empty()) next = std::min(next, timed_keys_.front().at);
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
