#include "hosts/lines/line_host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>

#include <algorithm>
#include <string_view>

#include "hosts/common/deadline_wait.h"
#include "hosts/common/narrator.h"
#include "hosts/common/run_ahead.h"
#include "hosts/common/stderr_aside.h"
#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/signals.h"
#include "pc/cp437.h"
#include "pc/exit_status.h"
#if QUILLMAR_HAVE_AUDIO
#include "hosts/audio/speaker_output.h"
#endif

namespace hosts {
namespace ts = terminal_signals;
namespace {

// An Esc with nothing after it for this long was the Esc key, not the start of a sequence.
constexpr pc::Nanos kLoneEscDelay = 25 * pc::kNanosPerMilli;
// Read at one look, so that a flood cannot hold the game.
constexpr std::size_t kReadLimit = 1024;

// One key at a time, not echoed; Ctrl+C still interrupts. Enter arrives as the carriage return the
// game takes.
termios Raw(termios modes) {
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  modes.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// A line as it goes out: a prompt after a blank line and "> ", everything else as it is told.
// Nothing but printable characters reaches the terminal, whatever was on the screen.
std::string Formatted(const ToldLine& line) {
  std::string out = line.kind == LineKind::kPrompt ? "\n> " : "";
  for (char c : line.text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) out += c;
  }
  out += '\n';
  return out;
}

}  // namespace

struct LineHost::Impl {
  Options options;
  StoppableClock clock;
  // The program's time, ahead of the clock through pauses in which nothing new is told or heard.
  RunAhead ahead{clock};
  pc::Machine* machine = nullptr;
  Narrator narrator;
  bool active = false;
  bool signals_installed = false;
  bool have_termios = false;
  termios saved_termios{};
  struct sigaction saved_pipe {};
  int saved_stderr = -1;  // where stderr pointed before the libraries' messages were set aside

  KeyDecoder decoder;
  std::string partial;  // the first bytes of a UTF-8 character still to come
  pc::Nanos lone_esc_at = 0;
  bool input_closed = false;
  std::size_t wakeups = 0;

#if QUILLMAR_HAVE_AUDIO
  std::unique_ptr<SpeakerOutput> audio;
#endif
  pc::Nanos Now() const {
    return ahead.Now();
  }

  void Start() {
    if (!ts::Install()) throw LineHostError{"another host has the terminal already"};
    signals_installed = true;
    // A reader that went away ends the run through a failed write, not a signal.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_pipe);
    // What the sound system prints on stderr would come between the lines a reader hears.
    saved_stderr = SetStderrAside();
    if (isatty(options.input_fd) && tcgetattr(options.input_fd, &saved_termios) == 0) {
      have_termios = true;
      const termios raw = Raw(saved_termios);
      tcsetattr(options.input_fd, TCSANOW, &raw);
    }
    if (have_termios || saved_stderr >= 0) {
      ts::CrashReset reset;
      reset.terminal_fd = options.input_fd;
      reset.have_termios = have_termios;
      reset.saved = saved_termios;
      reset.saved_stderr = saved_stderr;
      ts::ArmCrashReset(reset);
    }
    active = true;
  }

  void Stop() {
    if (!active && !signals_installed) return;
    active = false;
#if QUILLMAR_HAVE_AUDIO
    if (audio) audio->Finish();
#endif
    if (have_termios) {
      tcsetattr(options.input_fd, TCSANOW, &saved_termios);
      have_termios = false;
    }
    ts::DisarmCrashReset();
    PutStderrBack(saved_stderr);
    sigaction(SIGPIPE, &saved_pipe, nullptr);
    if (signals_installed) ts::Uninstall();
    signals_installed = false;
  }

  void Say(const std::vector<ToldLine>& lines) {
    std::string out;
    for (const ToldLine& line : lines) out += Formatted(line);
    std::string_view rest = out;
    while (!rest.empty()) {
      const ssize_t n = write(options.output_fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw pc::RunEnd{pc::kExitFailure, ""};  // nobody reads the lines any more
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void Feed(char32_t c, std::vector<pc::Key>& keys) {
    const bool was_pending = decoder.Pending();
    decoder.Feed({false, static_cast<int>(c)}, keys);
    if (decoder.Pending() && !was_pending) lone_esc_at = clock.Now() + kLoneEscDelay;
  }

  void ReadInput(pc::Machine& m) {
    char buffer[kReadLimit];
    const ssize_t n = read(options.input_fd, buffer, sizeof buffer);
    if (n < 0) return;  // interrupted, or nothing after all
    if (n == 0) {
      input_closed = true;
      return;
    }
    std::vector<pc::Key> keys;
    for (ssize_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(buffer[i]);
      if (partial.empty() && b < 0x80) {
        Feed(b, keys);
        continue;
      }
      if (partial.empty() && (b < 0xC2 || b > 0xF4)) continue;  // not the start of a character
      if (!partial.empty() && (b & 0xC0) != 0x80) {
        partial.clear();  // broken off: the byte starts afresh
        --i;
        continue;
      }
      partial += static_cast<char>(b);
      const auto lead = static_cast<unsigned char>(partial[0]);
      const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (partial.size() < need) continue;
      const auto c = pc::DecodeUtf8(partial);
      partial.clear();
      if (c) Feed(c->code_point, keys);
    }
    for (const pc::Key& k : keys) m.keyboard.Press(k);
  }

  void LoneEsc(pc::Machine& m) {
    if (!decoder.Pending() || clock.Now() < lone_esc_at) return;
    std::vector<pc::Key> keys;
    decoder.Idle(keys);
    for (const pc::Key& k : keys) m.keyboard.Press(k);
  }

  void SleepThrough(pc::Machine& m, pc::Nanos deadline, bool wake_on_key) {
    for (;;) {
      const pc::Nanos now = clock.Now();
      const bool over = now >= deadline || (wake_on_key && m.keyboard.HasKey());
      if (!over && wake_on_key && deadline == pc::kForever && input_closed && !decoder.Pending()) {
        throw pc::RunEnd{128 + SIGHUP, ""};  // a key is wanted, and none can come any more
      }
      pc::Nanos wake = over ? now : deadline;
      if (decoder.Pending()) wake = std::min(wake, lone_esc_at);
#if QUILLMAR_HAVE_AUDIO
      if (!over && audio) wake = std::min(wake, audio->Service(now));
#endif
      const SleepResult slept =
          SleepUntil(input_closed ? -1 : options.input_fd, now, wake, &ts::SleepMask());
      if (!over) ++wakeups;
      if (const int sig = ts::TakeQuit()) throw pc::RunEnd{128 + sig, ""};
      ts::TakeResize();
      ts::TakeContinue();
      if (ts::TakeSuspend()) ts::StopSelf();
      if (slept.input) {
        ReadInput(m);
      } else if (slept.hangup) {
        input_closed = true;
      }
      LoneEsc(m);
      if (over || (wake_on_key && m.keyboard.HasKey()) || clock.Now() >= deadline) return;
    }
  }

  void CatchUp(pc::Machine& m, RunAhead::Tell why) {
    ahead.CatchUp(why, [&](pc::Nanos to) { SleepThrough(m, to, false); });
  }

  bool MayRunAhead(pc::Nanos deadline) {
    if (decoder.Pending()) return false;  // a lone Esc is told by the time that passes
    PauseView view;
#if QUILLMAR_HAVE_AUDIO
    if (audio) view.sound_due = audio->Service(clock.Now());
#endif
    return ahead.Pause(deadline, view);
  }
};

LineHost::LineHost() : LineHost(Options{}) {}

LineHost::LineHost(const Options& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  try {
    impl_->Start();
  } catch (...) {
    impl_->Stop();
    throw;
  }
}

LineHost::~LineHost() {
  impl_->machine = nullptr;  // perhaps destroyed already
  try {
    Restore();
  } catch (...) {
  }
}

void LineHost::Attach(pc::Machine& machine) {
  impl_->machine = &machine;
#if QUILLMAR_HAVE_AUDIO
  AttachSpeakerOutput(machine.speaker, impl_->audio, impl_->clock);
#endif
}

void LineHost::Restore() {
  Impl& m = *impl_;
  if (m.active && m.machine != nullptr) {
    try {
      m.CatchUp(*m.machine, RunAhead::Tell::kEnd);
      m.Say(m.narrator.Finish(*m.machine));
    } catch (const pc::RunEnd&) {
      // The end is under way already; nothing more can be told.
    }
  }
  m.Stop();
}

std::size_t LineHost::wakeups() const {
  return impl_->wakeups;
}

pc::Nanos LineHost::Now() {
  return impl_->Now();
}

void LineHost::Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) {
  Impl& m = *impl_;
  if (!m.active) {
    if (wake_on_key && deadline == pc::kForever) throw pc::RunEnd{1, "the terminal is gone\n"};
    while (m.clock.Now() < deadline) SleepUntil(-1, m.clock.Now(), deadline, nullptr);
    return;
  }
  const std::vector<ToldLine> lines = m.narrator.Look(machine);
  if (!lines.empty()) {
    // What the program told while it ran ahead goes out at its PC time, not before.
    m.CatchUp(machine, RunAhead::Tell::kPicture);
    m.Say(lines);
  } else if (!wake_on_key && m.MayRunAhead(deadline)) {
    return;
  }
  if (wake_on_key) m.CatchUp(machine, RunAhead::Tell::kLook);
  m.SleepThrough(machine, deadline, wake_on_key);
}

void LineHost::CatchUp(pc::Machine& machine) {
  if (impl_->active) impl_->CatchUp(machine, RunAhead::Tell::kFile);
}

int LineHost::RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) {
  Impl& m = *impl_;
  if (argv.empty() || !m.active) return -1;
  m.CatchUp(machine, RunAhead::Tell::kProgram);
  // The other program gets the terminal as it was found: line by line, echoing.
  if (m.have_termios) tcsetattr(m.options.input_fd, TCSANOW, &m.saved_termios);
#if QUILLMAR_HAVE_AUDIO
  if (m.audio) m.audio->Pause();
#endif
  m.clock.Stop();
  const int status = ts::RunChild(argv, m.saved_stderr);
  m.clock.Start();
#if QUILLMAR_HAVE_AUDIO
  if (m.audio) m.audio->Resume();
#endif
  if (m.have_termios) {
    const termios raw = Raw(m.saved_termios);
    tcsetattr(m.options.input_fd, TCSANOW, &raw);
  }
  return status;
}

}  // namespace hosts
