// A whole PC in memory for tests, benchmarks and fuzzing: a virtual clock that jumps to the next
// event instead of sleeping, keys scripted by tick or handed over when the program waits for one,
// the screen as text, and a log of what the speaker played.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/run_ahead.h"
#include "pc/machine.h"

namespace hosts {

// The program waited for a key that no script will ever press.
struct HeadlessStall {
  std::string screen;  // what the screen showed
};

struct SpeakerTone {
  double start_ms = 0;
  double frequency = 0;  // Hz, from the timer divisor
  double duration_ms = 0;
  std::uint16_t divisor = 0;
};

class HeadlessPc : public pc::Host, public pc::SpeakerSink {
 public:
  explicit HeadlessPc(std::filesystem::path folder = ".");

  pc::Machine& machine() { return machine_; }
  const pc::Machine& machine() const { return machine_; }

  // ---- Keys ----
  // A key pressed at the start of tick `tick` (or at once, if that has passed).
  void PressAt(std::int64_t tick, pc::Key key);
  // Keys handed over one at a time, each when the program looks for or waits for a key and none
  // is waiting.
  void Queue(pc::Key key);
  void Queue(std::string_view characters);  // one key per character
  void QueueF(int n);                       // F1-F12
  void QueueAlt(char letter);
  void QueueExtended(pc::Scan scan);
  std::size_t QueuedKeys() const { return idle_keys_.size(); }
  // Called at every wait, before keys are handed over; a test can press keys from here when the
  // screen shows what it expects.
  void OnWait(std::function<void(HeadlessPc&)> hook) { on_wait_ = std::move(hook); }
  // The next key queued (above) is handed over no sooner than `ticks` after the key before it was
  // (or after now, for the first): a player who lets the time run.
  void QueueDelay(int ticks);

  // ---- A record's inputs (hosts/headless/replay.h) ----
  // A key that enters the queue during the program's wait number `wait`, at PC time `at`, with
  // the Caps Lock flag set as it was then. Scheduled in the record's order.
  void ScheduleKey(std::uint64_t wait, pc::Nanos at, pc::Key key, bool caps_lock);
  // The wait number `wait` comes back at `at` without a key.
  void ScheduleClock(std::uint64_t wait, pc::Nanos at);
  // The times of day the program gets, in order; and, without any, a fixed one plus the PC time.
  void ScheduleTimeOfDay(std::uint64_t value) { times_of_day_.push_back(value); }
  void FixTimeOfDay(std::uint64_t base) { fixed_time_of_day_ = base; }
  // Scheduled inputs not used yet, and the first that did not fit the run (a key for a wait that
  // was over, or at a time outside it): empty while the run follows the schedule.
  std::size_t ScheduledLeft() const;
  const std::string& ScheduleMismatch() const { return mismatch_; }

  // ---- Clock ----
  std::int64_t Tick() { return pc::TickAt(Now()); }
  // The clock. The program's time (Now) is the same, except while it runs ahead of it.
  pc::Nanos now() const { return now_; }
  // From now on the program runs ahead through pauses in which nothing shows, and catches up with
  // the clock as the real hosts do (hosts/common/run_ahead.h): a changed picture, a look that
  // sleeps, a program, a file written.
  void RunAheadAsRealHostsDo() { run_ahead_ = true; }
  const RunAhead& run_ahead() const { return ahead_; }
  // The run is stopped (HeadlessStall) when the virtual clock passes this; a guard against
  // programs that never end.
  void SetTimeLimit(pc::Nanos limit) { time_limit_ = limit; }

  // ---- Screen ----
  void SetMonochrome(bool mono);
  std::string Row(int row) const;         // characters of a row as UTF-8
  std::string Text() const;               // all 25 rows, one per line
  std::string Attributes(int row) const;  // attributes of a row, two hex digits per cell
  std::uint8_t CharAt(int row, int column) const { return machine_.video.Char(row, column); }
  std::uint8_t AttrAt(int row, int column) const { return machine_.video.Attr(row, column); }
  bool ScreenContains(std::string_view utf8) const;
  std::size_t Presents() const { return presents_; }

  // ---- Speaker ----
  const std::vector<SpeakerTone>& Tones() const { return tones_; }
  void ClearTones() { tones_.clear(); }

  // ---- Programs run ----
  const std::vector<std::vector<std::string>>& ProgramsRun() const { return programs_; }
  void SetProgramStatus(int status) { program_status_ = status; }

  // pc::Host
  pc::Nanos Now() override { return run_ahead_ ? ahead_.Now() : now_; }
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  void CatchUp(pc::Machine& machine) override;
  std::uint64_t TimeOfDay() override;
  // pc::SpeakerSink
  void OnSpeaker(const pc::SpeakerChange& change) override;

 private:
  struct TimedKey {
    pc::Nanos at;
    pc::Key key;
  };
  void DeliverDue();
  // The virtual clock as a time source, so that the run-ahead reads it.
  class VirtualTime final : public TimeSource {
   public:
    explicit VirtualTime(const pc::Nanos& now) : now_(now) {}
    pc::Nanos Monotonic() const override { return now_; }

   private:
    const pc::Nanos& now_;
  };
  void CatchUpFor(RunAhead::Tell why);
  // Presses the scheduled keys of this wait; true when there were any.
  bool DeliverScheduled(pc::Nanos deadline);
  struct ScheduledInput {
    std::uint64_t wait;
    pc::Nanos at;
    bool is_key;
    pc::Key key;
    bool caps_lock;
  };

  pc::Machine machine_;
  pc::Nanos now_ = 0;
  VirtualTime time_{now_};
  StoppableClock clock_{time_};
  RunAhead ahead_{clock_};
  bool run_ahead_ = false;
  pc::VideoMemory shown_;  // the picture as last shown, while running ahead
  pc::Nanos time_limit_ = 24LL * 3600 * 1'000'000'000;  // a virtual day
  std::vector<TimedKey> timed_keys_;                    // in time order
  std::vector<pc::Key> idle_keys_;
  std::size_t next_idle_ = 0;
  std::vector<int> idle_delays_;  // ticks before each idle key, beside idle_keys_
  int pending_delay_ = 0;
  pc::Nanos handed_at_ = 0;  // when the last idle key was handed over
  std::vector<ScheduledInput> schedule_;
  std::size_t next_scheduled_ = 0;
  bool clock_cut_ = false;
  std::vector<std::uint64_t> times_of_day_;
  std::size_t next_time_of_day_ = 0;
  std::optional<std::uint64_t> fixed_time_of_day_;
  std::string mismatch_;
  std::function<void(HeadlessPc&)> on_wait_;
  std::size_t presents_ = 0;
  std::vector<SpeakerTone> tones_;
  bool sounding_ = false;
  pc::SpeakerChange last_on_{};
  std::vector<std::vector<std::string>> programs_;
  int program_status_ = 0;
};

}  // namespace hosts
