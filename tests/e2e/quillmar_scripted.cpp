// quillmar-scripted: the whole game on the headless PC in a real folder, played by a script, for
// the checks that need a process of its own (system-call faults, a full disk, file modes, kill -9,
// valgrind). The run is the same main sequence as the quillmar program's, with a virtual clock
// and a fixed random seed, so the same files see the same system calls every time.
//
//   quillmar-scripted setup FOLDER [fresh]     a game folder whose first start shuffles ("fresh":
//                                              an empty order, as a new installation has)
//   quillmar-scripted play FOLDER [VERSIONS]   one scored game, play again, a second game, leave;
//                                              with VERSIONS, every whole state the written files
//                                              pass through is kept there
//   quillmar-scripted keep FOLDER VERSIONS     adds the written files as they are now to VERSIONS
//   quillmar-scripted check FOLDER VERSIONS    each written file is one of those whole states
//   quillmar-scripted save-loop FOLDER         high-score saves one after another, each a new best
//                                              score, "saved N" on stdout after each
//   quillmar-scripted check-table FOLDER N     the table is whole and holds save N or N + 1
//   quillmar-scripted play-as FOLDER NAME TURNS [SYNC_MS]
//                                              a game of one player named on the command line
//                                              who plays TURNS turns and leaves; with SYNC_MS,
//                                              every sync of the high scores' temporary file
//                                              takes that many milliseconds longer, so that games
//                                              started together save at the same time
//
// The exit status of play is the run's (0, or 1 after a file error, whose report goes to stderr);
// 3 means the run waited for a key the script does not press.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/high_scores.h"
#include "data/question_order.h"
#include "e2e/short_game.h"
#include "pc/files.h"

namespace {

namespace fs = std::filesystem;
namespace sg = short_game;

const char* const kWritten[] = {"QUILLMAR.WIN", "QUILLMAR.QUE", "QUILLMAR.CFG"};
constexpr std::string_view kAbsent = ".absent";

// Keeps a copy of each written file as it is whenever a file operation begins: the state left by
// the one before, which is whole.
class Versions : public pc::FileFaults {
 public:
  Versions(fs::path folder, fs::path into) : folder_(std::move(folder)), into_(std::move(into)) {
    fs::create_directories(into_);
    while (fs::exists(into_ / (std::string(kWritten[0]) + "." + std::to_string(count_)))) ++count_;
  }
  int Inject(pc::FileStep step, const fs::path& path) override {
    if (step == pc::FileStep::kOpen && path != folder_) Keep();
    return 0;
  }
  void Keep() {
    for (const char* name : kWritten) {
      std::error_code ec;
      const fs::path file = folder_ / name;
      const std::string bytes =
          fs::is_regular_file(file, ec) ? sg::ReadFile(file) : std::string(kAbsent);
      sg::WriteFile(into_ / (std::string(name) + "." + std::to_string(count_)), bytes);
    }
    ++count_;
  }

 private:
  fs::path folder_, into_;
  int count_ = 0;
};

// Makes the sync of the high scores' temporary file slow, as on a busy disk: the window in which
// another game could read the old table is then wide open.
class SlowSync : public pc::FileFaults {
 public:
  explicit SlowSync(long milliseconds) : milliseconds_(milliseconds) {}
  int Inject(pc::FileStep step, const fs::path& path) override {
    if (step == pc::FileStep::kSync &&
        pc::IsTemporaryFor(path.filename().string(), "QUILLMAR.WIN")) {
      timespec pause{milliseconds_ / 1000, (milliseconds_ % 1000) * 1000000};
      while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
    }
    return 0;
  }

 private:
  long milliseconds_;
};

// A scripted run's end as the program's: its report on stderr and its status, or 3 when the
// script waited for a key the game never asked for.
int Ended(const sg::Outcome& o, const sg::Player& player) {
  if (o.stalled) {
    std::fprintf(stderr, "quillmar-scripted: waited for a key at \"%s\"\n%s",
                 player.pending().c_str(), o.stalled->c_str());
    return 3;
  }
  if (!o.end->report.empty()) std::fputs(o.end->report.c_str(), stderr);
  return o.end->status;
}

int Setup(const fs::path& folder, bool fresh) {
  fs::create_directories(folder);
  sg::SetUpFolder(folder, 41, 0);
  // Line feeds only: the table the game writes back differs in its bytes even where the scores
  // are the same.
  sg::WriteFile(folder / "QUILLMAR.WIN", "ANN\n 90 \nBOB\n 80 \nCY\n 70 \nDEE\n 60 \nEVE\n 50 \n");
  if (fresh) sg::WriteFile(folder / "QUILLMAR.QUE", "");
  return 0;
}

int Play(const fs::path& folder, const fs::path& versions) {
  hosts::HeadlessPc pc(folder);
  // Other processes hold the folder's lock in real time while this PC's clock is virtual.
  pc::LockWaitOnStderr real_time_lock_wait("quillmar-scripted");
  pc.machine().dos.lock_wait = &real_time_lock_wait;
  game::GameState g(pc.machine());
  g.random.FixSeed(5);
  std::optional<Versions> kept;
  if (!versions.empty()) {
    kept.emplace(folder, versions);
    pc.machine().dos.file_faults = &*kept;
  }
  sg::Player player = sg::EveryWrite();
  player.Attach(pc);
  const sg::Outcome o = sg::Run(g, "");
  if (kept) kept->Keep();
  return Ended(o, player);
}

// A whole order of the folder's bank: every question number once, and nothing more.
bool IsWholeOrder(const fs::path& folder, const std::string& bytes) {
  const std::string bank = sg::ReadFile(folder / "QUILLMAR.ANS");
  if (bank.size() < 2) return false;
  data::QuestionOrder q;
  q.count = static_cast<std::int16_t>(static_cast<std::uint8_t>(bank[0]) |
                                      (static_cast<std::uint8_t>(bank[1]) << 8));
  data::DecodeOrder(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                    q);
  return bytes.size() == static_cast<std::size_t>(4 * q.count) && data::IsPermutation(q);
}

int Check(const fs::path& folder, const fs::path& versions) {
  int bad = 0;
  for (const char* name : kWritten) {
    std::error_code ec;
    const fs::path file = folder / name;
    const std::string bytes =
        fs::is_regular_file(file, ec) ? sg::ReadFile(file) : std::string(kAbsent);
    // The quillmar program shuffles by the time of day: its new order is known by being whole.
    bool known = std::string_view(name) == "QUILLMAR.QUE" && IsWholeOrder(folder, bytes);
    for (const auto& entry : fs::directory_iterator(versions)) {
      const std::string kept = entry.path().filename().string();
      if (kept.rfind(std::string(name) + ".", 0) == 0 && sg::ReadFile(entry.path()) == bytes) {
        known = true;
      }
    }
    if (!known) {
      std::fprintf(stderr, "quillmar-scripted: %s is none of its whole versions\n", name);
      ++bad;
    }
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (pc::IsTemporaryFor(entry.path().filename().string(), "QUILLMAR.WIN")) {
      std::fprintf(stderr, "quillmar-scripted: %s was left behind\n",
                   entry.path().filename().c_str());
      ++bad;
    }
  }
  return bad == 0 ? 0 : 1;
}

std::string ReadTable(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "QUILLMAR.WIN", ec) ? sg::ReadFile(folder / "QUILLMAR.WIN")
                                                          : std::string();
}

int PlayAs(const fs::path& folder, const std::string& name, int turns, long sync_ms) {
  hosts::HeadlessPc pc(folder);
  // Other processes hold the folder's lock in real time while this PC's clock is virtual.
  pc::LockWaitOnStderr real_time_lock_wait("quillmar-scripted");
  pc.machine().dos.lock_wait = &real_time_lock_wait;
  game::GameState g(pc.machine());
  g.random.FixSeed(5);
  SlowSync slow(sync_ms);
  if (sync_ms > 0) pc.machine().dos.file_faults = &slow;
  sg::Player player;
  sg::AddStart(player, true);
  for (int t = 0; t < turns; ++t) sg::AddTurn(player);
  sg::AddEnd(player, 'n', 'y');
  player.Attach(pc);
  const sg::Outcome o = sg::Run(g, "P:" + name);
  return Ended(o, player);
}

int SaveLoop(const fs::path& folder) {
  hosts::HeadlessPc pc(folder);
  // Other processes hold the folder's lock in real time while this PC's clock is virtual.
  pc::LockWaitOnStderr real_time_lock_wait("quillmar-scripted");
  pc.machine().dos.lock_wait = &real_time_lock_wait;
  game::GameState g(pc.machine());
  for (;;) {
    const data::HighScoreTable stored = data::ParseHighScores(ReadTable(folder));
    const int next = stored[0].score + 1;
    if (next > 32000) return 0;
    const std::string name = "S" + std::to_string(next);
    try {
      data::UpdateHighScores(g.con, {data::ScoreEntry{name, static_cast<std::int16_t>(next)}});
    } catch (const pc::RunEnd& end) {
      std::fputs(end.report.c_str(), stderr);
      return end.status;
    }
    const std::string line = "saved " + std::to_string(next) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) return 1;
  }
}

// The table after save n: the saves n, n - 1, ... down to the fifth best, each by its own name.
data::HighScoreTable TableAfter(int n) {
  data::HighScoreTable table;
  for (int k = 0; k < 5 && n - k >= 1; ++k) {
    table[static_cast<std::size_t>(k)] = {"S" + std::to_string(n - k),
                                          static_cast<std::int16_t>(n - k)};
  }
  return table;
}

int CheckTable(const fs::path& folder, int last) {
  const std::string bytes = ReadTable(folder);
  if (bytes.empty() && last == 0) return 0;  // killed before the first save
  for (int n : {last, last + 1}) {
    if (n >= 1 && bytes == data::FormatHighScores(TableAfter(n))) {
      std::printf("%d\n", n);
      return 0;
    }
  }
  std::fprintf(stderr, "quillmar-scripted: the table is neither save %d nor save %d:\n%s\n", last,
               last + 1, bytes.c_str());
  return 1;
}

int Usage() {
  std::fputs(
      "usage: quillmar-scripted setup FOLDER [fresh] | play FOLDER [VERSIONS] |\n"
      "       check FOLDER VERSIONS | save-loop FOLDER | check-table FOLDER N |\n"
      "       play-as FOLDER NAME TURNS [SYNC_MS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  const fs::path folder = fs::absolute(argv[2]);
  if (mode == "setup") return Setup(folder, argc > 3 && std::string(argv[3]) == "fresh");
  if (mode == "play") return Play(folder, argc > 3 ? fs::absolute(argv[3]) : fs::path());
  if (mode == "keep" && argc > 3) {
    Versions(folder, argv[3]).Keep();
    return 0;
  }
  if (mode == "check" && argc > 3) return Check(folder, argv[3]);
  if (mode == "save-loop") return SaveLoop(folder);
  if (mode == "play-as" && argc > 4) {
    return PlayAs(folder, argv[3], std::atoi(argv[4]), argc > 5 ? std::atol(argv[5]) : 0);
  }
  if (mode == "check-table" && argc > 3) return CheckTable(folder, std::atoi(argv[3]));
  return Usage();
}
