// bench_terminal: the terminal host on a pseudo-terminal, on the real clock. It measures what one
// frame costs on the wire (bytes and write() calls, next to the cells that changed) and how well
// the waits keep time (lateness after each tick boundary, drift, the answer countdown), and prints
// one JSON object per line for bench/run_bench.py.
//
//   bench_terminal DATA_DIR [frames [TERM] | ticks [COUNT]]...
//
// DATA_DIR holds the compiled pictures (QUILLMAR.SCR): frames are drawn over the playing field,
// as in the game. Write calls and bytes come from /proc/self/io, so nothing is intercepted.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "data/screen_image.h"
#include "game/game_state.h"
#include "game/question_turn.h"
#include "hosts/terminal/terminal_host.h"

namespace {

struct IoCounters {
  long long write_calls = 0;
  long long bytes = 0;
};

IoCounters ReadIo() {
  std::ifstream in("/proc/self/io");
  IoCounters c;
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    if (key == "syscw:") c.write_calls = value;
    if (key == "wchar:") c.bytes = value;
  }
  return c;
}

// The terminal's side of the pty: read all the time, as a terminal does, so that the host never
// blocks on a full pty buffer; counts what arrives.
class PtyReader {
 public:
  explicit PtyReader(int master) : master_(master), thread_([this] { Run(); }) {}
  ~PtyReader() {
    stop_ = true;
    thread_.join();
  }
  // Everything read so far, after the pty has been drained.
  long long Drain() {
    for (;;) {
      int waiting = 0;
      ioctl(master_, FIONREAD, &waiting);
      if (waiting == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Run() {
    char buffer[65536];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += n;
      }
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  long long received_ = 0;
  std::thread thread_;
};

struct Pty {
  int master = -1;
  int slave = -1;
  Pty() {
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::exit(2);
    }
  }
  ~Pty() {
    close(master);
    close(slave);
  }
};

struct Bench {
  Pty pty;
  std::unique_ptr<PtyReader> reader;
  std::unique_ptr<hosts::TerminalHost> host;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<game::GameState> g;
  std::string term;

  Bench(const std::string& data_dir, const std::string& term) {
    this->term = term;
    reader = std::make_unique<PtyReader>(pty.master);
    hosts::TerminalHost::Options o;
    o.input_fd = o.output_fd = pty.slave;
    o.term = term;
    o.hide_stderr = false;
    host = std::make_unique<hosts::TerminalHost>(o);
    machine = std::make_unique<pc::Machine>(*host, pc::Dos(data_dir));
    host->Attach(*machine);
    g = std::make_unique<game::GameState>(*machine);
    g->sound_mode = "";
  }
  ~Bench() {
    g.reset();
    machine.reset();
    host.reset();
    reader.reset();
  }
  void Present() { host->Wait(*machine, host->Now(), false); }
};

// One frame: what changed in video memory, and what the host wrote for it.
struct FrameCost {
  int cells = 0;
  long long bytes = 0;
  long long writes = 0;
  long long bytes_read = 0;  // as the terminal received them: a cross-check
};

FrameCost Measure(Bench& b, const pc::ScreenImage& before) {
  FrameCost f;
  for (std::size_t i = 0; i < pc::kCells; ++i) {
    f.cells += before[2 * i] != b.machine->video.page0[2 * i] ||
               before[2 * i + 1] != b.machine->video.page0[2 * i + 1];
  }
  const long long read_before = b.reader->Drain();
  const IoCounters io_before = ReadIo();
  b.Present();
  const IoCounters io_after = ReadIo();
  f.bytes = io_after.bytes - io_before.bytes;
  f.writes = io_after.write_calls - io_before.write_calls;
  f.bytes_read = b.reader->Drain() - read_before;
  return f;
}

void Report(const std::string& term, const char* name, const FrameCost& f) {
  std::printf(
      "{\"kind\": \"frame\", \"term\": \"%s\", \"name\": \"%s\", \"cells\": %d, \"bytes\": %lld, "
      "\"writes\": %lld, \"bytes_read\": %lld}\n",
      term.c_str(), name, f.cells, f.bytes, f.writes, f.bytes_read);
  std::fflush(stdout);
}

template <typename Change>
void Frame(Bench& b, const char* name, Change change) {
  const pc::ScreenImage before = b.machine->video.page0;
  change(b.g->con);
  Report(b.term, name, Measure(b, before));
}

void RunFrames(const std::string& data_dir, const std::string& term) {
  Bench b(data_dir, term);
  console::Console& con = b.g->con;
  pc::ScreenImage field{};
  data::LoadScreenImage(con, "QUILLMAR.SCR", field);
  con.SetCursorVisible(false);
  Frame(b, "first", [&](console::Console& c) { c.RestoreScreen(field); });
  Frame(b, "unchanged", [](console::Console&) {});
  // The spinner's light moves down one slot: one slot lit, the one above put out.
  Frame(b, "spinner", [](console::Console& c) {
    c.PrintAt(" 100", 4, 68, 7);
    c.PrintAt(" 250", 5, 68, 112);
  });
  Frame(b, "spinner", [](console::Console& c) {
    c.PrintAt(" 250", 5, 68, 7);
    c.PrintAt(" 100", 6, 68, 112);
  });
  // Four cells side by side, in a colour the screen has nowhere near them.
  Frame(b, "adjacent4", [](console::Console& c) { c.PrintAt("ABCD", 12, 30, 0x1E); });
  Frame(b, "adjacent4", [](console::Console& c) { c.PrintAt("WXYZ", 12, 30, 0x4F); });
  // Four cells far apart, each with its own colour.
  Frame(b, "scattered4", [](console::Console& c) {
    c.PrintAt("1", 3, 20, 0x1E);
    c.PrintAt("2", 9, 61, 0x4F);
    c.PrintAt("3", 16, 33, 0x2F);
    c.PrintAt("4", 21, 45, 0x5E);
  });
  // The four answers of a question appear (white on black, as the game writes them).
  Frame(b, "answers", [](console::Console& c) {
    c.PrintAt("A. Quarterback sneak", 7, 20, 15);
    c.PrintAt("B. Flea flicker", 8, 20, 15);
    c.PrintAt("C. Statue of Liberty play", 9, 20, 15);
    c.PrintAt("D. Hook and lateral", 10, 20, 15);
  });
  // Every cell a random character in a random colour (no blinking).
  std::mt19937 random(12345);
  for (int k = 0; k < 3; ++k) {
    Frame(b, "random", [&](console::Console& c) {
      for (std::size_t i = 0; i < pc::kCells; ++i) {
        const auto character = static_cast<int>(33 + random() % 94);
        const auto attribute = static_cast<int>(random() % 128);
        c.PutVideoWord(static_cast<int>(2 * i), character, attribute);
      }
    });
  }
  Frame(b, "field", [&](console::Console& c) { c.RestoreScreen(field); });
}

// Lateness of each return of PauseTicks(1) after the tick boundary it waited for.
void RunTicks(const std::string& data_dir, int count) {
  Bench b(data_dir, "xterm-256color");
  console::Console& con = b.g->con;
  con.SetCursorVisible(false);
  b.Present();
  con.PauseTicks(1);  // start at a boundary
  const std::int64_t first_tick = b.machine->Ticks();
  const pc::Nanos start = b.host->Now();
  std::vector<double> late_ms;
  int early = 0;
  for (int i = 1; i <= count; ++i) {
    con.PauseTicks(1);
    const pc::Nanos now = b.host->Now();
    const pc::Nanos boundary = pc::TickStart(first_tick + i);
    if (now < boundary) ++early;
    late_ms.push_back(pc::ToMillis(now - boundary));
  }
  const pc::Nanos end = b.host->Now();
  const double drift_ms =
      pc::ToMillis((end - start) - (pc::TickStart(first_tick + count) - pc::TickStart(first_tick)));
  std::vector<double> sorted = late_ms;
  std::sort(sorted.begin(), sorted.end());
  auto at = [&](double q) {
    return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * sorted.size()))];
  };
  std::printf(
      "{\"kind\": \"ticks\", \"count\": %d, \"early\": %d, \"p50_ms\": %.4f, \"p99_ms\": %.4f, "
      "\"max_ms\": %.4f, \"min_ms\": %.4f, \"drift_ms\": %.4f}\n",
      count, early, at(0.5), at(0.99), sorted.back(), sorted.front(), drift_ms);
  std::fflush(stdout);

  // The answer countdown of a question nobody answers: twenty steps of nineteen ticks.
  con.PauseTicks(1);
  const pc::Nanos countdown_start = b.host->Now();
  const std::int64_t countdown_tick = b.machine->Ticks();
  game::TakeAnswer(*b.g);
  const pc::Nanos countdown_end = b.host->Now();
  const double ideal_ms =
      pc::ToMillis(pc::TickStart(countdown_tick + 380) - pc::TickStart(countdown_tick));
  std::printf(
      "{\"kind\": \"countdown\", \"elapsed_ms\": %.4f, \"ideal_ms\": %.4f, \"error_ms\": %.4f}\n",
      pc::ToMillis(countdown_end - countdown_start), ideal_ms,
      pc::ToMillis(countdown_end - countdown_start) - ideal_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_terminal DATA_DIR [frames [TERM] | ticks [COUNT]]...\n");
    return 2;
  }
  setenv("QUILLMAR_AUDIO", "off", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  unsetenv("NO_COLOR");
  const std::string data_dir = argv[1];
  std::vector<std::string> what(argv + 2, argv + argc);
  if (what.empty()) what = {"frames", "ticks"};
  try {
    for (std::size_t i = 0; i < what.size(); ++i) {
      if (what[i] == "frames") {
        std::string term = "xterm-256color";
        if (i + 1 < what.size() && what[i + 1].find("term") != std::string::npos) term = what[++i];
        RunFrames(data_dir, term);
      } else if (what[i] == "ticks") {
        int count = 1000;
        if (i + 1 < what.size() && std::isdigit(static_cast<unsigned char>(what[i + 1][0]))) {
          count = std::atoi(what[++i].c_str());
        }
        RunTicks(data_dir, count);
      } else {
        std::fprintf(stderr, "bench_terminal: unknown part %s\n", what[i].c_str());
        return 2;
      }
    }
  } catch (const hosts::TerminalError& e) {
    std::fprintf(stderr, "bench_terminal: %s\n", e.message.c_str());
    return 1;
  } catch (const pc::RunEnd& e) {
    std::fprintf(stderr, "bench_terminal: the run ended (%d) %s\n", e.status, e.report.c_str());
    return 1;
  }
  return 0;
}
