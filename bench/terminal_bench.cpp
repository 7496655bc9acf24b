// bench_terminal: the terminal host on a pseudo-terminal, on the real clock. It measures what one
// frame costs on the wire (bytes and write() calls, next to the cells that changed) and how well
// the waits keep time (lateness after each tick boundary, drift, the answer countdown), and prints
// one JSON object per line for bench/run_bench.py.
//
//   bench_terminal DATA_DIR [frames [TERM] | ticks [COUNT] | countup]...
//
// DATA_DIR holds the compiled pictures (QUILLMAR.SCR): frames are drawn over the playing field,
// as in the game. Write calls and bytes come from /proc/self/io, so nothing is intercepted.
#include <curses.h>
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
#include <cwchar>
#include <fstream>
#include <map>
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
#include "game/score_display.h"
#include "hosts/terminal/colours.h"
#include "hosts/terminal/glyphs.h"
#include "hosts/terminal/screen_diff.h"
#include "hosts/terminal/terminal_host.h"
#include "pc/cp437.h"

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

// ---- The encoding's floor ----
//
// The fewest bytes that can put a frame's changed cells on a terminal with these colours, under
// the same model the writer works in: cells left to right and rows top to bottom, the terminal's
// attributes carried over from the model's own last frame as the writer carries its own; before
// each cell, the shortest SGR that turns the terminal's attributes into the cell's (only what
// changes, or a reset and what the cell needs, whichever is shorter); between runs, the shortest of
// a CUP, a CUF, an HPA, CR LF, or writing the unchanged cells in between again. The first cell
// needs a move.

int Digits(int n) {
  return n >= 100 ? 3 : n >= 10 ? 2 : 1;
}

// The length of one SGR parameter that sets terminal colour `colour` as foreground or background.
int ColourParameter(int colour, bool background) {
  if (colour < 0) return 2;                    // 39 or 49, the default
  if (colour < 8) return 2;                    // 3N or 4N
  if (colour < 16) return background ? 3 : 2;  // 9N or 10N
  return 5 + Digits(colour);                   // 38;5;N or 48;5;N
}

struct Sgr {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const Sgr&) const = default;
};

int SgrCost(const Sgr& from, const Sgr& to) {
  if (from == to) return 0;
  auto cost = [](std::vector<int> params) {
    int bytes = 3;  // ESC [ ... m
    for (std::size_t i = 0; i < params.size(); ++i) bytes += params[i] + (i > 0 ? 1 : 0);
    return bytes;
  };
  std::vector<int> changes;
  if (from.bold != to.bold) changes.push_back(to.bold ? 1 : 2);
  if (from.reverse != to.reverse) changes.push_back(to.reverse ? 1 : 2);
  if (from.underline != to.underline) changes.push_back(to.underline ? 1 : 2);
  if (from.fg != to.fg) changes.push_back(ColourParameter(to.fg, false));
  if (from.bg != to.bg) changes.push_back(ColourParameter(to.bg, true));
  // A reset is ESC [ m, or its 0 before the rest.
  std::vector<int> afresh;
  if (to.bold) afresh.push_back(1);
  if (to.reverse) afresh.push_back(1);
  if (to.underline) afresh.push_back(1);
  if (to.fg >= 0) afresh.push_back(ColourParameter(to.fg, false));
  if (to.bg >= 0) afresh.push_back(ColourParameter(to.bg, true));
  const int reset = afresh.empty() ? 3 : cost(afresh) + 2;
  return std::min(cost(changes), reset);
}

struct FloorModel {
  hosts::GlyphTable glyphs =
      hosts::GlyphTable::Unicode([](char32_t c) { return wcwidth(static_cast<wchar_t>(c)); });
  hosts::ColourScheme colours;
  std::map<int, std::pair<int, int>> pairs;  // pair number to terminal colours

  explicit FloorModel(hosts::ColourScheme scheme) : colours(scheme) {
    for (const hosts::ColourPair& p : colours.Pairs())
      pairs[p.number] = {p.foreground, p.background};
  }
  Sgr SgrOf(const hosts::CellStyle& style) const {
    Sgr s;
    if (auto it = pairs.find(style.pair); it != pairs.end()) {
      s.fg = it->second.first;
      s.bg = it->second.second;
    }
    s.bold = style.bold;
    s.reverse = style.reverse;
    s.underline = style.underline;
    return s;
  }
  static int GlyphBytes(const hosts::Cell& cell) {
    std::string utf8;
    pc::AppendUtf8(utf8, cell.style.blank ? U' ' : cell.glyph.code_point);
    return static_cast<int>(utf8.size());
  }
  // The floor for drawing `next` over `shown`, the terminal's attributes being `sgr` before (and
  // after).
  long long Bytes(const hosts::Frame& shown, const hosts::Frame& next, Sgr& sgr) const {
    const std::vector<hosts::CellRun> runs = hosts::ChangedRuns(shown, next);
    long long bytes = 0;
    int row = -1;
    int column = -1;  // where the next character goes; -1 unknown
    for (const hosts::CellRun& run : runs) {
      if (row != run.row || column != run.column) {
        int move = 4 + Digits(run.row + 1) + Digits(run.column + 1);  // CUP
        if (run.column == 0) move = std::min(move, 3 + Digits(run.row + 1));
        if (row == run.row && column >= 0) {
          const int gap = run.column - column;
          move = std::min(move, 3 + Digits(run.column + 1));  // HPA
          if (gap > 0) {
            move = std::min(move, gap == 1 ? 3 : 3 + Digits(gap));  // CUF
            // The cells in between again, in their own colours.
            int again = 0;
            Sgr s = sgr;
            for (int x = column; x < run.column; ++x) {
              const hosts::Cell& cell = next[static_cast<std::size_t>(row * pc::kColumns + x)];
              again += SgrCost(s, SgrOf(cell.style)) + GlyphBytes(cell);
              s = SgrOf(cell.style);
            }
            if (again < move && s == sgr) move = again;
          }
        } else if (row + 1 == run.row && run.column == 0 && row >= 0) {
          move = std::min(move, 2);  // CR LF
        }
        bytes += move;
      }
      for (int x = run.column; x < run.column + run.length; ++x) {
        const hosts::Cell& cell = next[static_cast<std::size_t>(run.row * pc::kColumns + x)];
        const Sgr wanted = SgrOf(cell.style);
        bytes += SgrCost(sgr, wanted) + GlyphBytes(cell);
        sgr = wanted;
      }
      row = run.row;
      column = run.column + run.length;
      if (column >= pc::kColumns) row = column = -1;  // past the margin: the next needs a move
    }
    return bytes;
  }
};

struct Bench {
  Pty pty;
  std::unique_ptr<PtyReader> reader;
  std::unique_ptr<hosts::TerminalHost> host;
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<game::GameState> g;
  std::string term;
  Sgr floor_sgr;  // the attributes the floor's model left the terminal in after the last frame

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
  long long floor = -1;      // the encoding's floor for the same cells, where it is computed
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
      "\"writes\": %lld, \"bytes_read\": %lld, \"floor\": %lld}\n",
      term.c_str(), name, f.cells, f.bytes, f.writes, f.bytes_read, f.floor);
  std::fflush(stdout);
}

template <typename Change>
void Frame(Bench& b, const char* name, Change change) {
  const pc::ScreenImage before = b.machine->video.page0;
  change(b.g->con);
  FrameCost cost = Measure(b, before);
  // The colours the host chose on this terminal (its ncurses screen is the current one).
  const FloorModel model(
      hosts::ColourScheme(hosts::ChooseColourDepth(COLORS, COLOR_PAIRS, false), COLOR_PAIRS));
  auto shown = std::make_unique<hosts::Frame>();
  auto next = std::make_unique<hosts::Frame>();
  hosts::RenderFrame(before, model.glyphs, model.colours, true, *shown);
  hosts::RenderFrame(b.machine->video.page0, model.glyphs, model.colours, true, *next);
  cost.floor = model.Bytes(*shown, *next, b.floor_sgr);
  Report(b.term, name, cost);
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

// Lateness, after the tick boundary it waited for, of the look at the keyboard that follows each
// PauseTicks(1): a pause in which nothing is shown may end before its time, the PC clock running
// ahead, but the look after it is where the program meets the world again.
void RunTicks(const std::string& data_dir, int count) {
  Bench b(data_dir, "xterm-256color");
  console::Console& con = b.g->con;
  con.SetCursorVisible(false);
  b.Present();
  // The time the program sees moves only at its waits: one wait to the host's time first, so that
  // the pause below starts from now rather than from before the set-up.
  b.machine->WaitUntil(b.host->Now());
  con.PauseTicks(1);  // start at a boundary
  const std::int64_t first_tick = b.machine->Ticks();
  const pc::Nanos start = b.host->Now();
  std::vector<double> late_ms;
  int early = 0;
  for (int i = 1; i <= count; ++i) {
    con.PauseTicks(1);
    b.machine->Look();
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

// The score's count-up after a right answer of 1000 points: a step drawn after every short delay,
// the screen shown at most at the display's 70 frames a second. How often the host woke for it,
// against the frames it wrote.
void RunCountUp(const std::string& data_dir) {
  Bench b(data_dir, "xterm-256color");
  game::GameState& g = *b.g;
  g.player_count = 1;
  g.current_player = 1;
  g.players[0].name = "ANN";
  g.players[0].score = 1000;
  g.previous_score = 0;
  g.con.SetCursorVisible(false);
  b.Present();
  g.con.PauseTicks(1);
  b.reader->Drain();
  const std::size_t wakeups = b.host->wakeups();
  const IoCounters io = ReadIo();
  const pc::Nanos start = b.host->Now();
  game::RollScore(g);
  b.Present();
  const pc::Nanos end = b.host->Now();
  const IoCounters after = ReadIo();
  std::printf(
      "{\"kind\": \"countup\", \"steps\": 1001, \"seconds\": %.4f, \"wakeups\": %zu, "
      "\"frames\": %lld}\n",
      pc::ToMillis(end - start) / 1000, b.host->wakeups() - wakeups,
      after.write_calls - io.write_calls);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: bench_terminal DATA_DIR [frames [TERM] | ticks [COUNT] | countup]...\n");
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
      } else if (what[i] == "countup") {
        RunCountUp(data_dir);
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
