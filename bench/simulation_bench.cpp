// bench_simulation: what the game costs to simulate on the headless PC, where the clock jumps
// instead of sleeping: a whole four-player game of forty turns, the shuffle of a full bank, and
// the terminal host's work of turning video memory into a frame and finding the cells to redraw.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "data/question_order.h"
#include "game/end_game.h"
#include "game/game_state.h"
#include "game/round_loop.h"
#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "hosts/headless/replay.h"
#include "hosts/terminal/screen_diff.h"

namespace {

constexpr int kBankSize = 600;
constexpr int kRecordBytes = 3 * 36 + 4 * 24 + 1;

void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Question n is answered by "ABCD"[(n - 1) % 4]; the texts are as long as real ones.
std::string BankBytes(int count) {
  std::string out;
  Put16(out, count);
  for (int n = 1; n <= count; ++n) {
    const std::string id = std::to_string(n);
    out += Padded("Which team won the league in year " + id, 36);
    out += Padded("after losing its first three games", 36);
    out += Padded("of the season at home?", 36);
    for (char a = 'A'; a <= 'D'; ++a) out += Padded("Team " + id + a, 24);
    out += "ABCD"[(n - 1) % 4];
  }
  static_assert(kRecordBytes == 205);
  return out;
}

// A game folder of its own, removed at the end of the run.
class GameFolder {
 public:
  GameFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmar-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    Write("QUILLMAR.ANS", BankBytes(kBankSize));
    Reset();
  }
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A fresh order and cursor, so that every game starts alike.
  void Reset() {
    Write("QUILLMAR.QUE", "");
    std::string cfg;
    Put16(cfg, 1);
    Write("QUILLMAR.CFG", cfg);
    std::filesystem::remove(path_ / "QUILLMAR.WIN");
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::filesystem::path path_;
};

// Whether the cells from (row, column) show `text`. Read straight from video memory at the places
// the game writes its prompts: the script runs at every wait and must cost little next to the game.
bool Shows(hosts::HeadlessPc& pc, int row, int column, std::string_view text) {
  const std::uint8_t* cell = pc.machine().video.page0.data() + pc::CellOffset(row, column);
  for (char c : text) {
    if (*cell != static_cast<std::uint8_t>(c)) return false;
    cell += 2;
  }
  return true;
}

// The players at the keyboard: they start the spinner at once and stop it when the top slot is
// lit, and answer as soon as the countdown bar is up; the fourth player of every round answers
// wrongly and looks at the right answer with F5.
void ScriptPlayers(hosts::HeadlessPc& pc, game::GameState& g) {
  pc.OnWait([&g](hosts::HeadlessPc& p) {
    if (p.QueuedKeys() != 0 || p.machine().keyboard.HasKey()) return;
    const int after_name = 20 + static_cast<int>(g.Current().name.size());
    if (Shows(p, 3, after_name, ", hit any key to start spinner.")) {
      p.Queue(" ");
    } else if (Shows(p, 3, 20, "Hit any key to stop spinner.")) {
      if (p.AttrAt(4, 68) == 112) p.Queue(" ");
    } else if (Shows(p, 8, 20, "F5 for correct answer")) {
      p.QueueF(5);
    } else if (Shows(p, 10, 25, "Hit any key to continue")) {
      p.Queue(" ");
    } else if (Shows(p, 21, 31, "Exit to DOS (Y/N)?")) {
      p.Queue("\x1b");
    } else if (Shows(p, 14, 32, "Play again (Y/N)")) {
      p.Queue("\x1b");
    } else if (p.CharAt(22, 10) == 219 && p.CharAt(3, 10) == 219) {
      // The bar is full: the countdown has just begun.
      const char right = static_cast<char>(std::tolower(g.question.letter));
      const char wrong = right == 'a' ? 'b' : 'a';
      p.Queue(std::string(1, g.current_player == 4 ? wrong : right));
    }
  });
}

void Seat(game::GameState& g, std::initializer_list<const char*> names) {
  g.con.SetColour(15, 0);
  g.con.ClearScreen();
  g.con.PrintAt("Sound ON ", 25, 71, 15);
  data::LoadCursor(g.con, g.order);
  data::PrepareQuestionOrder(g.con, g.order, g.random);
  g.player_count = 0;
  for (const char* name : names) {
    const int p = ++g.player_count;
    g.players[static_cast<std::size_t>(p - 1)].name = name;
    const int centre = 13 + 10 * p;
    g.con.PrintAt(name, 20, centre - static_cast<int>(std::strlen(name) + 1) / 2, 15);
  }
  g.con.SaveScreen(g.work_screen);
}

// A four-player game of ten rounds with the sound on, from the first turn prompt to the end of
// the run on the farewell screen.
void BM_FourPlayerGame(benchmark::State& state) {
  GameFolder folder;
  std::int64_t turns = 0;
  std::int64_t presents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    auto pc = std::make_unique<hosts::HeadlessPc>(folder.path());
    auto g = std::make_unique<game::GameState>(pc->machine());
    g->sound_mode = "Y";
    g->random.FixSeed(7);
    Seat(*g, {"ANN", "BOB", "CY", "DEE"});
    ScriptPlayers(*pc, *g);
    state.ResumeTiming();
    int status = -1;
    try {
      for (;;) {
        game::PlayGame(*g);
        game::EndGame(*g);
      }
    } catch (const pc::RunEnd& end) {
      status = end.status;
    } catch (const hosts::HeadlessStall& stall) {
      state.SkipWithError(("the script stalled at:\n" + stall.screen).c_str());
      break;
    }
    state.PauseTiming();
    if (status != 0 || g->order.cursor != 41) {
      state.SkipWithError("the game did not end after forty turns");
      break;
    }
    turns += 40;
    presents += static_cast<std::int64_t>(pc->Presents());
    benchmark::DoNotOptimize(g->players[0].score);
    g.reset();
    pc.reset();
    state.ResumeTiming();
  }
  state.counters["turns"] =
      benchmark::Counter(static_cast<double>(turns), benchmark::Counter::kAvgIterations);
  state.counters["waits"] =
      benchmark::Counter(static_cast<double>(presents), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FourPlayerGame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

#if defined(QUILLMAR_GOLDEN_RECORD) && defined(QUILLMAR_GOLDEN_DATA)
// The record of a four-player game of ten rounds (a golden of tests/golden) replayed on the
// headless PC, its claims checked: the goal is under 0.2 s of CPU for the whole game.
void BM_ReplayFourPlayerGame(benchmark::State& state) {
  std::ifstream in(QUILLMAR_GOLDEN_RECORD, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto record = hosts::ParseRecord(text, nullptr);
  if (!record) {
    state.SkipWithError("the golden record of the four-player game is not there");
    return;
  }
  hosts::ReplayOptions options;
  options.data = QUILLMAR_GOLDEN_DATA;
  for (auto _ : state) {
    const hosts::ReplayResult result =
        hosts::Replay(*record, options, [](pc::Machine& machine, std::string_view words) {
          auto g = std::make_unique<game::GameState>(machine);
          game::RunQuillmar(*g, words);
        });
    if (hosts::FirstDifference(*record, result)) {
      state.SkipWithError("the replay differs from the record");
      break;
    }
  }
  state.counters["record_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReplayFourPlayerGame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
#endif

// A new order for a full bank of 600 questions.
void BM_ShuffleFullBank(benchmark::State& state) {
  data::QuestionOrder q;
  q.count = kBankSize;
  data::Random random;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    random.FixSeed(seed++);
    data::ShuffleOrder(q, random);
    benchmark::DoNotOptimize(q.order.data());
  }
}
BENCHMARK(BM_ShuffleFullBank)->Unit(benchmark::kMicrosecond);

// The terminal host's share of a frame: video memory rendered to cells, and the runs that differ
// from the frame on the terminal, for a screen where four cells changed.
void BM_RenderAndDiffFrame(benchmark::State& state) {
  const hosts::GlyphTable glyphs = hosts::GlyphTable::Unicode([](char32_t) { return 1; });
  const hosts::ColourScheme colours(hosts::ColourDepth::k256, 32767);
  pc::ScreenImage page{};
  std::mt19937 random(1);
  for (std::size_t i = 0; i < pc::kCells; ++i) {
    page[2 * i] = static_cast<std::uint8_t>(32 + random() % 200);
    page[2 * i + 1] = static_cast<std::uint8_t>(random() % 128);
  }
  auto shown = std::make_unique<hosts::Frame>();
  auto next = std::make_unique<hosts::Frame>();
  hosts::RenderFrame(page, glyphs, colours, true, *shown);
  int k = 0;
  for (auto _ : state) {
    page[2 * (k++ % pc::kCells)] ^= 1;
    hosts::RenderFrame(page, glyphs, colours, true, *next);
    const auto runs = hosts::ChangedRuns(*shown, *next);
    benchmark::DoNotOptimize(runs.data());
    std::swap(shown, next);
  }
}
BENCHMARK(BM_RenderAndDiffFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
