// The file layer against what a neighbour or a group can put in a game folder: hard links to
// files outside it, set-ID bits, a folder the group shares, and a lock held by another program.
#include "pc/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The umask of a careless member, for one test.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// A file outside the game folder, and a hard link to it under a name of the game.
struct Linked {
  TempFolder outside, folder;
  fs::path target = outside / "precious";
  Linked(std::string_view name, std::string_view bytes) {
    outside.Write("precious", bytes);
    fs::create_hard_link(target, folder / name);
  }
};

TEST(HardLinks, AnInPlaceRewriteIsRefusedAndTheFileOutsideKept) {
  Linked l("QUILLMAR.CFG", "keep these bytes");
  const auto e = pc::TryRewritePrefix(l.folder / "QUILLMAR.CFG", Bytes("\x01\x00"), true);
  ASSERT_TRUE(e);
  EXPECT_NE(e->Message().find("more than one link"), std::string::npos) << e->Message();
  EXPECT_NE(e->Message().find("QUILLMAR.CFG"), std::string::npos) << e->Message();
  EXPECT_EQ(l.outside.Read("precious"), "keep these bytes");
}

TEST(HardLinks, AReplacementTakesNothingOfTheFileOutside) {
  Linked l("QUILLMAR.WIN", "outside");
  ASSERT_EQ(::chmod(l.target.c_str(), 06755), 0);
  ASSERT_FALSE(pc::TryReplaceFile(l.folder / "QUILLMAR.WIN", Bytes("table"), nullptr, 0644));
  EXPECT_EQ(l.outside.Read("precious"), "outside");
  EXPECT_EQ(ModeOf(l.target), 06755u);
  EXPECT_EQ(l.folder.Read("QUILLMAR.WIN"), "table");
  EXPECT_EQ(ModeOf(l.folder / "QUILLMAR.WIN") & 07000, 0u);
}

TEST(Replace, KeepsOnlyThePermissionBits) {
  TempFolder folder;
  folder.Write("QUILLMAR.WIN", "old");
  ASSERT_EQ(::chmod((folder / "QUILLMAR.WIN").c_str(), 07640), 0);
  ASSERT_FALSE(pc::TryReplaceFile(folder / "QUILLMAR.WIN", Bytes("new")));
  EXPECT_EQ(ModeOf(folder / "QUILLMAR.WIN"), 0640u);
}

// A fault on the temporary file's write is told of the file the player knows.
class FailWrite : public pc::FileFaults {
 public:
  int Inject(pc::FileStep step, const fs::path&) override {
    return step == pc::FileStep::kWrite ? ENOSPC : 0;
  }
};

TEST(Replace, AFailureNamesTheFileMeant) {
  TempFolder folder;
  FailWrite faults;
  const auto e = pc::TryReplaceFile(folder / "QUILLMAR.WIN", Bytes("new"), &faults);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->path, folder / "QUILLMAR.WIN");
  EXPECT_EQ(e->Message().find(".tmp"), std::string::npos) << e->Message();
}

// In a setgid folder (one a group shares) a file made afresh is the group's to write, whatever
// the maker's umask; elsewhere the umask holds.
TEST(GroupFolder, FilesMadeAfreshAreTheGroupsToWrite) {
  for (const bool shared : {true, false}) {
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), shared ? 02775 : 0755), 0);
    const Umask careless(077);
    ASSERT_FALSE(pc::TryReplaceFile(folder / "QUILLMAR.WIN", Bytes("table")));
    ASSERT_FALSE(pc::TryRewritePrefix(folder / "QUILLMAR.CFG", Bytes("\x01\x00"), true));
    for (const char* name : {"QUILLMAR.WIN", "QUILLMAR.CFG"}) {
      EXPECT_EQ(ModeOf(folder / name), shared ? 0660u : 0600u) << name << " shared " << shared;
    }
    // A file the group already had keeps its group's bits when it is replaced.
    ASSERT_FALSE(pc::TryReplaceFile(folder / "QUILLMAR.WIN", Bytes("table 2")));
    EXPECT_EQ(ModeOf(folder / "QUILLMAR.WIN"), shared ? 0660u : 0600u);
  }
}

// The lock's wait on a virtual clock: each pause jumps to its deadline.
class VirtualWait : public pc::LockWait {
 public:
  explicit VirtualWait(pc::Nanos stop_at = pc::kForever) : stop_at_(stop_at) {}
  pc::Nanos Now() override { return now; }
  bool Pause(pc::Nanos deadline) override {
    EXPECT_GT(deadline, now);
    now = deadline;
    ++pauses;
    return now < stop_at_;
  }
  void Notice(const fs::path& folder) override {
    noticed_at = now;
    noticed_folder = folder;
  }
  void Over() override { over_at = now; }
  pc::Nanos now = 0;
  pc::Nanos noticed_at = -1, over_at = -1;
  fs::path noticed_folder;
  int pauses = 0;

 private:
  pc::Nanos stop_at_;
};

class HeldFolder : public testing::Test {
 protected:
  void SetUp() override {
    fd_ = ::open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  void TearDown() override { ::close(fd_); }
  TempFolder folder_;
  int fd_ = -1;
};

TEST_F(HeldFolder, TheWaitSaysSoAfterAMomentAndGivesUpAfterTheBound) {
  VirtualWait wait;
  pc::FolderLock lock;
  const auto e = pc::TryLockFolder(folder_.path(), lock, nullptr, &wait);
  ASSERT_TRUE(e);
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(e->step, pc::FileStep::kLock);
  EXPECT_NE(e->Message().find("for 20 seconds"), std::string::npos) << e->Message();
  EXPECT_EQ(wait.noticed_at, pc::kLockNoticeAfter);
  EXPECT_EQ(wait.noticed_folder, folder_.path());
  EXPECT_EQ(wait.now, pc::kLockGiveUpAfter);
  EXPECT_EQ(wait.over_at, pc::kLockGiveUpAfter);
  // Tries a few times a second at the least, and never spins.
  EXPECT_GE(wait.pauses, 2 * static_cast<int>(pc::kLockGiveUpAfter / 1'000'000'000));
  EXPECT_LE(wait.pauses, 400);
}

TEST_F(HeldFolder, ThePlayerMayStopWaiting) {
  VirtualWait wait(5 * pc::kLockNoticeAfter);
  pc::FolderLock lock;
  const auto e = pc::TryLockFolder(folder_.path(), lock, nullptr, &wait);
  ASSERT_TRUE(e);
  EXPECT_NE(e->Message().find("given up"), std::string::npos) << e->Message();
  EXPECT_EQ(wait.now, 5 * pc::kLockNoticeAfter);
  EXPECT_EQ(wait.over_at, wait.now);
}

TEST_F(HeldFolder, ALockLetGoIsTakenWithoutANoticeForAShortWait) {
  class LetGoAt : public VirtualWait {
   public:
    LetGoAt(int fd, pc::Nanos at) : fd_(fd), at_(at) {}
    bool Pause(pc::Nanos deadline) override {
      VirtualWait::Pause(deadline);
      if (now >= at_) ::flock(fd_, LOCK_UN);
      return true;
    }

   private:
    int fd_;
    pc::Nanos at_;
  } wait(fd_, pc::kLockNoticeAfter / 2);
  pc::FolderLock lock;
  ASSERT_FALSE(pc::TryLockFolder(folder_.path(), lock, nullptr, &wait));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(wait.noticed_at, -1);
  EXPECT_LT(wait.now, pc::kLockNoticeAfter);
}

}  // namespace
