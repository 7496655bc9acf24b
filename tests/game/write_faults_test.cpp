// Faults while the game writes its files, tried on whole runs of the real main sequence. One run
// makes every write the game has (the order, the cursor, the high scores, twice over); it is
// repeated with a failure at each step the file layer takes in it, and with the disk filling up
// after every few bytes. Each file must then hold its whole previous content or its whole new
// content, and the run must end with a report of the failure, never go on as if it had worked.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/short_game.h"
#include "pc/files.h"
#include "support/fault_plan.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace sg = short_game;

// The three files the game writes; nullopt for a file that is not there.
using Files = std::map<std::string, std::optional<std::string>>;
const char* const kWritten[] = {"QUILLMAR.WIN", "QUILLMAR.QUE", "QUILLMAR.CFG"};

Files Contents(const fs::path& folder) {
  Files files;
  for (const char* name : kWritten) {
    std::error_code ec;
    files[name] = fs::is_regular_file(folder / name, ec)
                      ? std::optional(sg::ReadFile(folder / name))
                      : std::nullopt;
  }
  return files;
}

struct Step {
  pc::FileStep step;
  fs::path path;
  Files before;  // the files as they were just before this step
};

// Logs every step with the files as they are at that moment, and fails step number `fail_at`
// (counted from 0) with `error`.
class Recorder : public pc::FileFaults {
 public:
  Recorder(fs::path folder, std::optional<std::size_t> fail_at = std::nullopt, int error = 0)
      : folder_(std::move(folder)), fail_at_(fail_at), error_(error) {}
  int Inject(pc::FileStep step, const fs::path& path) override {
    steps.push_back({step, path, Contents(folder_)});
    return fail_at_ && steps.size() - 1 == *fail_at_ ? error_ : 0;
  }
  std::vector<Step> steps;

 private:
  fs::path folder_;
  std::optional<std::size_t> fail_at_;
  int error_;
};

constexpr int kBank = 41;  // so that one question asked makes "play again" shuffle

// A fresh installation whose first start shuffles, with a table of high scores to keep.
void Install(const fs::path& folder) {
  sg::SetUpFolder(folder, kBank, 0);
}

struct Played {
  sg::Outcome outcome;
  std::vector<Step> steps;
  Files after;
  std::string pending;  // the step the player still waited for
  std::string fired;    // the steps the player took
};

Played Play(const fs::path& folder, std::optional<std::size_t> fail_at = std::nullopt,
            int error = 0) {
  hosts::HeadlessPc pc(folder);
  game::GameState g(pc.machine());
  g.random.FixSeed(5);
  Recorder recorder(folder, fail_at, error);
  pc.machine().dos.file_faults = &recorder;
  sg::Player player = sg::EveryWrite();
  player.Attach(pc);
  Played p;
  p.outcome = sg::Run(g, "");
  p.steps = std::move(recorder.steps);
  p.after = Contents(folder);
  p.pending = player.done() ? "" : player.pending();
  for (const auto& f : player.fired()) p.fired += f + "; ";
  return p;
}

std::string Describe(const Step& s) {
  return std::string(pc::StepName(s.step)) + " " + testing_support::StepFileName(s.path);
}

// Where each write or read of a file begins: at the opening of that file (opening the folder to
// sync it belongs to the replacement before it).
std::vector<std::size_t> OperationStarts(const std::vector<Step>& steps, const fs::path& folder) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].step == pc::FileStep::kOpen && steps[i].path != folder) starts.push_back(i);
  }
  return starts;
}

TEST(WriteFaults, TheRunMakesEveryWriteOfTheGame) {
  testing_support::TempFolder folder;
  Install(folder.path());
  const Played clean = Play(folder.path());
  ASSERT_FALSE(clean.outcome.stalled) << clean.pending << "\n" << *clean.outcome.stalled;
  ASSERT_TRUE(clean.outcome.end.has_value());
  EXPECT_EQ(clean.outcome.end->status, 0) << clean.outcome.end->report;
  EXPECT_EQ(clean.pending, "") << clean.fired;
  std::multiset<std::string> writes;
  for (const Step& s : clean.steps) {
    if (s.step != pc::FileStep::kOpen && s.step != pc::FileStep::kRead) {
      writes.insert(Describe(s));
    }
  }
  // Two shuffles (order and cursor), the cursor saved at each end of game, the table replaced
  // twice; the table replacements also sync the folder.
  EXPECT_EQ(writes.count("write QUILLMAR.QUE"), 2u) << clean.fired;
  EXPECT_EQ(writes.count("write QUILLMAR.CFG"), 4u);
  EXPECT_EQ(writes.count("write QUILLMAR.WIN.tmp"), 2u);
  EXPECT_EQ(writes.count("sync QUILLMAR.WIN.tmp"), 2u);
  EXPECT_EQ(writes.count("rename QUILLMAR.WIN"), 2u);
  EXPECT_EQ(writes.count("sync " + folder.path().filename().string()), 2u);
  // And each version differs from the one before, so that a file left as it was can be told from
  // one written anew.
  EXPECT_NE(clean.after.at("QUILLMAR.WIN"), sg::OldHighScores());
  EXPECT_NE(clean.after.at("QUILLMAR.QUE"), testing_support::IdentityOrder(kBank));
}

struct Error {
  int code;
  const char* text;
};

TEST(WriteFaults, AFailureAtAnyStepLeavesEachFileWholeAndIsReported) {
  std::vector<Step> clean_steps;
  Files clean_after;
  fs::path clean_folder;
  {
    testing_support::TempFolder folder;
    Install(folder.path());
    const Played clean = Play(folder.path());
    ASSERT_TRUE(clean.outcome.end.has_value());
    ASSERT_EQ(clean.outcome.end->status, 0);
    clean_steps = clean.steps;
    clean_after = clean.after;
    clean_folder = folder.path();
  }
  const std::vector<std::size_t> starts = OperationStarts(clean_steps, clean_folder);
  const Error errors[] = {{ENOSPC, "No space left on device"}, {EIO, "Input/output error"}};
  int injected = 0;
  for (std::size_t k = 0; k < clean_steps.size(); ++k) {
    // The operation step k belongs to: [begin, end).
    std::size_t begin = 0, end = clean_steps.size();
    for (std::size_t s : starts) {
      if (s <= k) begin = s;
      if (s > k) {
        end = s;
        break;
      }
    }
    const Files& before = clean_steps[begin].before;
    const Files& after = end < clean_steps.size() ? clean_steps[end].before : clean_after;
    for (const Error& e : errors) {
      SCOPED_TRACE(testing::Message()
                   << "step " << k << ": " << Describe(clean_steps[k]) << ", " << e.text);
      testing_support::TempFolder folder;
      Install(folder.path());
      const Played p = Play(folder.path(), k, e.code);
      ++injected;
      ASSERT_FALSE(p.outcome.stalled) << *p.outcome.stalled;
      ASSERT_TRUE(p.outcome.end.has_value());
      const pc::RunEnd& run_end = *p.outcome.end;
      EXPECT_EQ(run_end.status, pc::kFileErrorStatus) << "reported as a failure";
      EXPECT_NE(run_end.report.find(e.text), std::string::npos) << run_end.report;
      ASSERT_EQ(p.steps.size(), k + 1) << "nothing more is done after the failure";
      // A step on the temporary file is told of the file it stands for.
      const fs::path& stepped = p.steps[k].path;
      const fs::path meant = pc::IsTemporaryFor(stepped.filename().string(), "QUILLMAR.WIN")
                                 ? stepped.parent_path() / "QUILLMAR.WIN"
                                 : stepped;
      EXPECT_NE(run_end.report.find(meant.string() + ":"), std::string::npos)
          << "names the file: " << run_end.report;
      EXPECT_EQ(run_end.report.find(".tmp"), std::string::npos) << run_end.report;
      for (const char* name : kWritten) {
        const auto& now = p.after.at(name);
        EXPECT_TRUE(now == before.at(name) || now == after.at(name))
            << name << " is neither its old nor its new self";
      }
      EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
    }
  }
  RecordProperty("faults_injected", injected);
  EXPECT_GT(injected, 0);
}

// Sets the largest file the process may write for as long as it lives: a write beyond it stops
// short, and the next one fails with EFBIG, as on a disk that has just filled up.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool ok_ = false;
};

// A disk that fills up part of the way through a write: the system takes only the first bytes.
// Whatever the limit, the run reports the failure and no file is left half old and half new.
TEST(WriteFaults, ADiskThatFillsUpInTheMiddleOfAWrite) {
  // The longest file written is the order of 41 entries, 164 bytes.
  for (rlim_t limit : {0, 1, 2, 3, 4, 5, 20, 40, 41, 100, 163}) {
    SCOPED_TRACE(testing::Message() << "files end at " << limit << " bytes");
    for (bool fresh : {false, true}) {
      testing_support::TempFolder folder;
      Install(folder.path());
      // A fresh installation has an empty order and a cursor of two zero bytes: the writes have
      // to make the files longer. Otherwise the order is overwritten in place.
      if (fresh) sg::WriteFile(folder / "QUILLMAR.QUE", "");
      const Files before = Contents(folder.path());
      Played p;
      {
        FileSizeLimit limited(limit);
        ASSERT_TRUE(limited.ok());
        p = Play(folder.path());
      }
      ASSERT_FALSE(p.outcome.stalled) << *p.outcome.stalled;
      ASSERT_TRUE(p.outcome.end.has_value());
      EXPECT_EQ(p.outcome.end->status, pc::kFileErrorStatus) << p.outcome.end->report;
      EXPECT_NE(p.outcome.end->report.find("File too large"), std::string::npos)
          << p.outcome.end->report;
      // The first write is the shuffled order; it fails, so every file is as it was.
      for (const char* name : kWritten) {
        EXPECT_EQ(p.after.at(name), before.at(name)) << name << (fresh ? " (fresh)" : "");
      }
      EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
    }
  }
}

// The same for the high scores and the cursor, written at the end of a game: with the order
// already in place, the disk fills up while the table or the cursor is written.
TEST(WriteFaults, ADiskThatFillsUpWhileTheScoresAreSaved) {
  for (rlim_t limit : {0, 1, 2, 10, 20, 40}) {
    SCOPED_TRACE(testing::Message() << "files end at " << limit << " bytes");
    testing_support::TempFolder folder;
    sg::SetUpFolder(folder.path(), 60, 1);
    // One byte of the cursor: it reads as 1 and resumes, so nothing is written before the end,
    // and saving it makes the file longer.
    sg::WriteFile(folder / "QUILLMAR.CFG", "\x01");
    const Files before = Contents(folder.path());
    Played p;
    {
      FileSizeLimit limited(limit);
      ASSERT_TRUE(limited.ok());
      p = Play(folder.path());
    }
    ASSERT_TRUE(p.outcome.end.has_value());
    EXPECT_EQ(p.outcome.end->status, pc::kFileErrorStatus) << p.outcome.end->report;
    const Files now = Contents(folder.path());
    EXPECT_EQ(now.at("QUILLMAR.WIN"), before.at("QUILLMAR.WIN")) << "the old table is kept whole";
    const std::string cfg = now.at("QUILLMAR.CFG").value_or("?");
    EXPECT_TRUE(cfg == "\x01" || cfg == sg::CursorBytes(2)) << "the cursor is not cut in half";
    EXPECT_TRUE(testing_support::TemporariesLeft(folder, "QUILLMAR.WIN").empty());
  }
}

}  // namespace
