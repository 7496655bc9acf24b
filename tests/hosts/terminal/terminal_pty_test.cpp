// The terminal host on a pseudo-terminal of 80 x 25: the bytes it writes, the keys it reads, and
// the terminal it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hosts/common/deadline_wait.h"
#include "hosts/terminal/terminal_host.h"
#include "pc/cp437.h"

namespace hosts {
namespace {

class PtyTerminalTest : public testing::Test {
 protected:
  void SetUp() override {
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    // The terminal's side reads all the time, as a terminal does: a pty holds only a few
    // kilobytes, and the host would block writing a whole screen into it.
    reader_ = std::thread([this] { ReadTerminal(); });
    setenv("QUILLMAR_AUDIO", "off", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
  }
  void TearDown() override {
    machine_.reset();
    host_.reset();
    stop_ = true;
    reader_.join();
    close(master_);
    close(slave_);
  }

  TerminalHost::Options Options(const char* term) const {
    TerminalHost::Options o;
    o.input_fd = o.output_fd = slave_;
    o.term = term;
    o.hide_stderr = false;
    return o;
  }
  void Start(const char* term = "xterm-256color") {
    host_ = std::make_unique<TerminalHost>(Options(term));
    machine_ = std::make_unique<pc::Machine>(*host_, pc::Dos("."));
    host_->Attach(*machine_);
    for (std::size_t i = 0; i < pc::kCells; ++i) {
      machine_->video.page0[2 * i] = ' ';
      machine_->video.page0[2 * i + 1] = 0x07;
    }
    machine_->video.cursor.visible = false;
  }
  void Present() { host_->Wait(*machine_, host_->Now(), false); }
  void Put(int row, int column, std::string_view text, std::uint8_t attribute = 0x07) {
    for (char c : text) {
      machine_->video.Char(row, column) = static_cast<std::uint8_t>(c);
      machine_->video.Attr(row, column++) = attribute;
    }
  }
  void ReadTerminal() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        received_.append(buffer, static_cast<std::size_t>(n));
        last_received_ = std::chrono::steady_clock::now();
      }
    }
  }
  // Everything the host has written since the last call: what came until the terminal side has
  // had nothing more to read for a while.
  std::string Drain() {
    const auto called = std::chrono::steady_clock::now();
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        int waiting = 0;
        ioctl(master_, FIONREAD, &waiting);
        const auto quiet_since = std::max(called, last_received_);
        if (waiting == 0 &&
            std::chrono::steady_clock::now() - quiet_since > std::chrono::milliseconds(20)) {
          std::string out;
          out.swap(received_);
          return out;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<pc::Key> CollectKeys(std::size_t count) {
    std::vector<pc::Key> keys;
    const pc::Nanos limit = host_->Now() + 5'000 * pc::kNanosPerMilli;
    while (keys.size() < count && host_->Now() < limit) {
      host_->Wait(*machine_, limit, true);
      while (auto k = machine_->keyboard.Take()) keys.push_back(*k);
    }
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::chrono::steady_clock::time_point last_received_;
  std::unique_ptr<TerminalHost> host_;
  std::unique_ptr<pc::Machine> machine_;
};

// The text a terminal would show or act on, with the escape sequences taken out.
std::string WithoutEscapeSequences(const std::string& bytes) {
  std::string text;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      text += bytes[i++];
      continue;
    }
    if (++i >= bytes.size()) break;
    const char kind = bytes[i++];
    if (kind == '[') {  // CSI: parameters and intermediates up to a final byte
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      ++i;
    } else if (kind == ']') {  // OSC up to BEL or ST
      while (i < bytes.size() && bytes[i] != '\a' && bytes.compare(i, 2, "\x1b\\") != 0) ++i;
      i += i < bytes.size() && bytes[i] == '\a' ? 1 : 2;
    } else if (kind == '(' || kind == ')' || kind == '#') {
      ++i;  // character set designation: one more byte
    }
  }
  return text;
}

void ExpectNoControlCodes(const std::string& output) {
  const std::string text = WithoutEscapeSequences(output);
  char32_t bad = 0;
  // Decoded as UTF-8, since C1 controls hide as two-byte sequences; a byte that is no UTF-8 counts
  // as itself.
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = pc::DecodeUtf8(std::string_view(text).substr(i));
    const char32_t c = decoded ? decoded->code_point : static_cast<unsigned char>(text[i]);
    i += decoded ? decoded->length : 1;
    const bool cursor_motion = c == '\r' || c == '\n' || c == '\b';
    if ((c < 0x20 && !cursor_motion) || (c >= 0x7F && c <= 0x9F)) bad = c;
  }
  EXPECT_EQ(bad, 0u) << "control code U+" << std::hex << static_cast<unsigned>(bad)
                     << " in the output";
}

TEST_F(PtyTerminalTest, TwoChangedCellsCostAFewBytes) {
  Start();
  Put(3, 3, "The screen as it was");
  Present();
  Drain();
  Put(5, 10, "A", 0x1E);
  Put(20, 70, "B", 0x4F);
  Present();
  const std::string bytes = Drain();
  EXPECT_NE(bytes.find('A'), std::string::npos);
  EXPECT_NE(bytes.find('B'), std::string::npos);
  // Two cursor moves, two colour changes in the 256-colour cube, two characters, and the reset
  // ncurses ends every update with; a redraw of the screen would be thousands.
  EXPECT_LT(bytes.size(), 100u) << "written: " << testing::PrintToString(bytes);
  std::printf("two changed cells: %zu bytes\n", bytes.size());
  Present();
  EXPECT_EQ(Drain(), "") << "an unchanged screen is not written again";
}

TEST_F(PtyTerminalTest, NothingInVideoMemoryReachesTheTerminalAsAControlCode) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    Start();
    for (std::size_t i = 0; i < pc::kCells; ++i) {
      machine_->video.page0[2 * i] = static_cast<std::uint8_t>(i);
      machine_->video.page0[2 * i + 1] = static_cast<std::uint8_t>((i * 7) & 0x7F);
    }
    Present();
    const std::string output = Drain();
    ExpectNoControlCodes(output);
    if (std::string(locale) == "C.UTF-8") {
      std::string smiley;
      pc::AppendUtf8(smiley, pc::Cp437ToUnicode(1));
      EXPECT_NE(output.find(smiley), std::string::npos) << "byte 1 shows as its glyph";
    }
    machine_.reset();
    host_.reset();
    Drain();
  }
}

TEST_F(PtyTerminalTest, CursorPositionShapeAndVisibility) {
  Start();
  Put(22, 60, " ", 0x07);
  Put(3, 50, " ", 0x00);  // black on black, where the PC's cursor shows nothing
  Put(4, 50, " ", 0x88);  // dark grey blinking on black, where it shows
  pc::Cursor& cursor = machine_->video.cursor;
  cursor = {22, 60, 0, 7, true};
  Present();
  std::string out = Drain();
  EXPECT_NE(out.find("\x1b[1 q"), std::string::npos) << "block cursor";
  EXPECT_NE(out.find("\x1b[22;60H"), std::string::npos) << "at row 22, column 60";
  cursor.start_line = 6;
  Present();
  EXPECT_NE(Drain().find("\x1b[3 q"), std::string::npos) << "underline cursor";
  cursor.visible = false;
  Present();
  EXPECT_NE(Drain().find("\x1b[?25l"), std::string::npos) << "hidden";
  cursor.visible = true;
  Present();
  EXPECT_NE(Drain().find("\x1b[?25h"), std::string::npos) << "shown again";
  cursor = {3, 50, 0, 7, true};
  Present();
  out = Drain();
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << "hidden on a cell of one colour";
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos) << out;
  cursor.row = 4;
  Present();
  out = Drain();
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << "shown where it is seen";
  EXPECT_NE(out.find("\x1b[1 q"), std::string::npos) << "as a block";
  machine_->video.Attr(4, 50) = 0x77;  // the cell under it turns one colour
  Present();
  EXPECT_NE(Drain().find("\x1b[?25l"), std::string::npos) << "hidden again";
}

TEST_F(PtyTerminalTest, TerminalInputBecomesBiosKeysInOrder) {
  Start();
  Type(
      "\x1b[1;5D\x1bOP\x1bn"
      "a\x1b[Z");
  const std::vector<pc::Key> keys = CollectKeys(5);
  const std::vector<pc::Key> expected = {{0, 115}, {0, 59}, {0, 49}, {'a', 30}, {0, 15}};
  EXPECT_EQ(keys, expected);
}

TEST_F(PtyTerminalTest, KeysTypedWhileNotWaitingForOneAreKept) {
  Start();
  Type("xyz");
  host_->Wait(*machine_, host_->Now() + 30 * pc::kNanosPerMilli, false);
  machine_->Look();
  EXPECT_EQ(machine_->keyboard.Waiting(), 3u);
}

// Pauses in which nothing can be seen let the program run ahead of the clock; everything the world
// can tell still happens at its PC time: a look at the keyboard, a changed picture, the end.
TEST_F(PtyTerminalTest, PausesInARowCostOneSleepAndNothingIsShownEarly) {
  Start();
  Present();
  Drain();
  const auto real_ms = [start = MonotonicNow()] {
    return static_cast<double>(MonotonicNow() - start) / pc::kNanosPerMilli;
  };
  // The program's pauses go through the machine, whose clock then stands where they ended.
  const pc::Nanos t0 = host_->Now();
  const std::size_t wakeups = host_->wakeups();
  machine_->WaitUntil(t0 + 40 * pc::kNanosPerMilli);
  machine_->WaitUntil(t0 + 80 * pc::kNanosPerMilli);
  EXPECT_EQ(host_->Now(), t0 + 80 * pc::kNanosPerMilli) << "PC time is where the pauses ended";
  machine_->Look();
  EXPECT_GE(real_ms(), 80.0) << "the look waited for its PC time";
  EXPECT_LE(host_->wakeups() - wakeups, 1u) << "two pauses and a look, one sleep";

  // A picture drawn while ahead goes out when the clock gets to it.
  const pc::Nanos t1 = host_->Now();
  machine_->WaitUntil(t1 + 50 * pc::kNanosPerMilli);
  const double drawn_at = real_ms();
  Put(5, 5, "MARKER");
  machine_->WaitUntil(t1 + 100 * pc::kNanosPerMilli);
  EXPECT_GE(real_ms() - drawn_at, 40.0) << "shown before its PC time";
  EXPECT_NE(Drain().find("MARKER"), std::string::npos);

  // The pause the program ends with is served before the terminal is given back.
  machine_->Look();
  const double paused_at = real_ms();
  host_->Wait(*machine_, host_->Now() + 80 * pc::kNanosPerMilli, false);
  host_->Restore();
  EXPECT_GE(real_ms() - paused_at, 80.0) << "the last pause was cut short";
}

TEST_F(PtyTerminalTest, LoneEscArrivesWithoutTheEscapeDelayOfTheEnvironment) {
  setenv("ESCDELAY", "1000", 1);  // ncurses' default, which would make Esc take a second
  Start();
  unsetenv("ESCDELAY");
  Type("\x1b");
  host_->Wait(*machine_, host_->Now() + 900 * pc::kNanosPerMilli, true);
  ASSERT_TRUE(machine_->keyboard.HasKey()) << "Esc took longer than 0.9 s";
  EXPECT_EQ(*machine_->keyboard.Take(), (pc::Key{27, 1}));
}

TEST_F(PtyTerminalTest, AnIdleWaitSleepsThrough) {
  Start();
  Put(1, 1, "Nothing blinks here");
  Present();
  const std::size_t before = host_->wakeups();
  host_->Wait(*machine_, host_->Now() + 100 * pc::kNanosPerMilli, false);
  EXPECT_LE(host_->wakeups() - before, 1u);
}

TEST_F(PtyTerminalTest, RestoreGivesTheTerminalBackAsItWas) {
  sigset_t mask_before;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask_before);
  struct sigaction int_before {};
  sigaction(SIGINT, nullptr, &int_before);

  Start();
  Present();
  Drain();
  host_->Restore();
  const std::string out = Drain();
  EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << "the alternate screen is left";
  termios now{};
  ASSERT_EQ(tcgetattr(slave_, &now), 0);
  EXPECT_EQ(now.c_lflag, original_.c_lflag);
  EXPECT_EQ(now.c_iflag, original_.c_iflag);
  EXPECT_EQ(now.c_oflag, original_.c_oflag);
  sigset_t mask_after;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask_after);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH}) {
    EXPECT_EQ(sigismember(&mask_after, sig), sigismember(&mask_before, sig)) << "signal " << sig;
  }
  struct sigaction int_after {};
  sigaction(SIGINT, nullptr, &int_after);
  EXPECT_EQ(int_after.sa_handler, int_before.sa_handler);

  host_->Restore();
  EXPECT_EQ(Drain(), "") << "a second Restore does nothing";
  machine_.reset();
  host_.reset();
  Start();  // and the terminal can be taken again
  Present();
  EXPECT_NE(Drain().find("\x1b[?1049h"), std::string::npos);
}

TEST_F(PtyTerminalTest, UnusableTerminalsAreRefusedWithAReason) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  TerminalHost::Options piped = Options("xterm");
  piped.input_fd = pipe_fds[0];
  struct Case {
    TerminalHost::Options options;
    const char* reason;
  };
  const Case cases[] = {
      {piped, "not a terminal"},
      {Options("dumb"), "dumb"},
      {Options("quillmar-no-such-terminal"), "quillmar-no-such-terminal"},
  };
  for (const Case& c : cases) {
    try {
      TerminalHost host(c.options);
      ADD_FAILURE() << "accepted a terminal that is " << c.reason;
    } catch (const TerminalError& e) {
      EXPECT_NE(e.message.find(c.reason), std::string::npos) << e.message;
    }
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  Start();  // nothing was left behind that stops a usable terminal
  Present();
  EXPECT_FALSE(Drain().empty());
}

TEST_F(PtyTerminalTest, TooSmallAWindowGetsAMessageUntilItGrows) {
  Start();
  Put(12, 30, "MARKER");
  Present();
  Drain();
  winsize small{24, 80, 0, 0};
  ioctl(master_, TIOCSWINSZ, &small);
  raise(SIGWINCH);
  Present();
  const std::string message = WithoutEscapeSequences(Drain());
  EXPECT_NE(message.find("80 x 24"), std::string::npos) << message;
  EXPECT_NE(message.find("1 line taller"), std::string::npos) << message;
  EXPECT_EQ(message.find("MARKER"), std::string::npos);
  winsize enough{25, 80, 0, 0};
  ioctl(master_, TIOCSWINSZ, &enough);
  raise(SIGWINCH);
  Present();
  EXPECT_NE(Drain().find("MARKER"), std::string::npos) << "the screen came back";
}

TEST_F(PtyTerminalTest, QuitSignalsEndTheRunAtTheNextWait) {
  Start();
  raise(SIGTERM);
  try {
    Present();
    FAIL() << "the wait went on after SIGTERM";
  } catch (const pc::RunEnd& e) {
    EXPECT_EQ(e.status, 128 + SIGTERM);
  }
}

TEST_F(PtyTerminalTest, AProgramRunsWithTheScreenHandedOver) {
  Start();
  Put(2, 2, "MARKER");
  Present();
  Drain();
  EXPECT_EQ(host_->RunProgram(*machine_, {"sh", "-c", "exit 3"}), 3);
  const std::string out = Drain();
  const std::size_t left = out.find("\x1b[?1049l");
  const std::size_t back = out.find("\x1b[?1049h");
  ASSERT_NE(left, std::string::npos);
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(left, back);
  EXPECT_NE(out.find("MARKER", back), std::string::npos) << "redrawn after the program";
  EXPECT_EQ(host_->RunProgram(*machine_, {"quillmar-no-such-program"}), -1);
}

}  // namespace
}  // namespace hosts
