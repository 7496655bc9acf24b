// Another program holding the game folder's lock (a neighbour running flock on it) while the game
// wants to save, at each kind of locked save of a whole run: the shuffle at start-up, the high
// scores and the cursor. On the virtual clock: after a second row 25 says that the game waits, the
// row comes back when the holder lets go and the game goes on; Esc stops the wait; a holder that
// keeps the lock is given up on after twenty seconds. Whatever ends the wait, the files are as
// they were before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "e2e/short_game.h"
#include "pc/files.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace sg = short_game;

using Files = std::map<std::string, std::string>;
const char* const kWritten[] = {"QUILLMAR.WIN", "QUILLMAR.QUE", "QUILLMAR.CFG"};
constexpr std::string_view kNotice = "Waiting for another game to save in this folder";
constexpr pc::Nanos kSecond = 1'000'000'000;

Files Contents(const fs::path& folder) {
  Files files;
  for (const char* name : kWritten) files[name] = sg::ReadFile(folder / name);
  return files;
}

// The lock as another process takes it: flock on a descriptor of its own.
class Holder {
 public:
  explicit Holder(const fs::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Holder() { ::close(fd_); }
  void Take() { held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void LetGo() {
    ::flock(fd_, LOCK_UN);
    held_ = false;
  }
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// Takes the lock just before the game's lock step number `which` (from 0), and notes the time.
class HoldAt : public pc::FileFaults {
 public:
  HoldAt(hosts::HeadlessPc& pc, Holder& holder, int which, fs::path folder)
      : pc_(pc), holder_(holder), which_(which), folder_(std::move(folder)) {}
  int Inject(pc::FileStep step, const fs::path&) override {
    if (step == pc::FileStep::kLock && locks_++ == which_) {
      holder_.Take();
      taken_at = pc_.now();
      before = Contents(folder_);
    }
    return 0;
  }
  std::optional<pc::Nanos> taken_at;
  Files before;

 private:
  hosts::HeadlessPc& pc_;
  Holder& holder_;
  int which_;
  int locks_ = 0;
  fs::path folder_;
};

enum class Ending { kLetGo, kEsc, kKept };

struct Case {
  const char* name;
  int lock;  // which locked save of the run: 0 the start's shuffle, 1 the scores, 2 the cursor
  Ending ending;
};

struct Result {
  sg::Outcome outcome;
  std::optional<pc::Nanos> taken_at, noticed_at, ended_at;
  Files before, after;
};

constexpr int kBank = 41;  // one question asked, and playing again shuffles

Result Play(const fs::path& folder, int lock, Ending ending) {
  sg::SetUpFolder(folder, kBank, 0);
  hosts::HeadlessPc pc(folder);
  game::GameState g(pc.machine());
  g.random.FixSeed(5);
  Holder holder(folder);
  HoldAt hold(pc, holder, lock, folder);
  pc.machine().dos.file_faults = &hold;
  Result r;
  sg::Player player = sg::EveryWrite();
  player.Watch([&](const hosts::HeadlessPc& p) {
    if (!hold.taken_at) return;
    const bool shown = p.Row(25).find(kNotice) != std::string::npos;
    if (shown && !r.noticed_at) r.noticed_at = p.now();
    if (r.noticed_at && !shown && !r.ended_at) r.ended_at = p.now();
    if (!r.noticed_at) return;
    if (ending == Ending::kLetGo && holder.held() && p.now() >= *r.noticed_at + 2 * kSecond) {
      holder.LetGo();
    }
    if (ending == Ending::kEsc && p.now() >= *r.noticed_at + kSecond / 2 &&
        !pc.machine().keyboard.HasKey()) {
      pc.machine().keyboard.Press(sg::kEsc);
    }
  });
  player.Attach(pc);
  r.outcome = sg::Run(g, "");
  if (!r.ended_at) r.ended_at = pc.now();
  r.taken_at = hold.taken_at;
  r.before = hold.before;
  r.after = Contents(folder);
  return r;
}

class HeldLock : public testing::TestWithParam<Case> {};

TEST_P(HeldLock, TheWaitSaysSoAndEndsWithoutLosingAFile) {
  const Case& c = GetParam();
  testing_support::TempFolder folder, reference;
  const Result r = Play(folder.path(), c.lock, c.ending);
  ASSERT_TRUE(r.taken_at) << "the run made fewer locked saves";
  ASSERT_FALSE(r.outcome.stalled) << *r.outcome.stalled;
  ASSERT_TRUE(r.outcome.end);
  ASSERT_TRUE(r.noticed_at) << "the screen never said that the game waits";
  EXPECT_GE(*r.noticed_at - *r.taken_at, pc::kLockNoticeAfter);
  EXPECT_LT(*r.noticed_at - *r.taken_at, pc::kLockNoticeAfter + kSecond / 5);
  switch (c.ending) {
    case Ending::kLetGo: {
      EXPECT_EQ(r.outcome.end->status, 0) << r.outcome.end->report;
      // The same run with nobody holding the lock leaves the same files.
      Play(reference.path(), 99, Ending::kLetGo);
      EXPECT_EQ(r.after, Contents(reference.path()));
      break;
    }
    case Ending::kEsc:
      EXPECT_EQ(r.outcome.end->status, pc::kFileErrorStatus);
      EXPECT_NE(r.outcome.end->report.find("given up"), std::string::npos) << r.outcome.end->report;
      EXPECT_LT(*r.ended_at - *r.noticed_at, kSecond);
      EXPECT_EQ(r.after, r.before);
      break;
    case Ending::kKept:
      EXPECT_EQ(r.outcome.end->status, pc::kFileErrorStatus);
      EXPECT_NE(r.outcome.end->report.find("for 20 seconds"), std::string::npos)
          << r.outcome.end->report;
      EXPECT_NE(r.outcome.end->report.find(folder.path().string()), std::string::npos)
          << r.outcome.end->report;
      EXPECT_GE(*r.ended_at - *r.taken_at, pc::kLockGiveUpAfter);
      EXPECT_LT(*r.ended_at - *r.taken_at, pc::kLockGiveUpAfter + kSecond / 5);
      EXPECT_EQ(r.after, r.before);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EverySave, HeldLock,
    testing::Values(Case{"ShuffleLetGo", 0, Ending::kLetGo}, Case{"ShuffleEsc", 0, Ending::kEsc},
                    Case{"ShuffleKept", 0, Ending::kKept}, Case{"ScoresLetGo", 1, Ending::kLetGo},
                    Case{"ScoresEsc", 1, Ending::kEsc}, Case{"ScoresKept", 1, Ending::kKept},
                    Case{"CursorLetGo", 2, Ending::kLetGo}, Case{"CursorEsc", 2, Ending::kEsc},
                    Case{"CursorKept", 2, Ending::kKept}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// An Esc typed before the notice shows is the next prompt's key, not a wish to stop waiting; the
// keys typed during the wait stay for the prompt after it, and row 25 shows again what it showed.
TEST(HeldLock, KeysTypedBeforeTheNoticeStayForThePrompt) {
  testing_support::TempFolder folder;
  sg::SetUpFolder(folder.path(), kBank, 0);
  hosts::HeadlessPc pc(folder.path());
  pc::Keyboard& keys = pc.machine().keyboard;
  Holder holder(folder.path());
  holder.Take();
  // The wait on the screen, as the game's saves take it.
  game::GameState g(pc.machine());
  keys.Press(sg::kEsc);
  keys.Press(pc::CharKey('y'));
  g.con.PrintAt("Round 3", 25, 1, 15);
  const std::string row_before = pc.Row(25);
  bool noticed = false;
  pc.OnWait([&](hosts::HeadlessPc& p) {
    noticed = noticed || p.Row(25).find(kNotice) != std::string::npos;
    if (p.now() >= 3 * kSecond) holder.LetGo();
  });
  const pc::FolderLock lock = g.con.LockFolder();
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(noticed);
  EXPECT_EQ(pc.Row(25), row_before);
  EXPECT_EQ(keys.Waiting(), 2u);
  EXPECT_EQ(keys.Take(), sg::kEsc);
  EXPECT_EQ(keys.Take(), pc::CharKey('y'));
}

}  // namespace
