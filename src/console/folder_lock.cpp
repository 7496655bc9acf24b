// The wait for the game folder's lock as the player sees it. The time passes as at every other
// wait of the game (the screen shown, keys brought in, the quit signals taken); what the player
// typed stays for the prompt that follows, except an Esc once the notice is up.
#include <array>
#include <string>

#include "console/console.h"
#include "pc/files.h"

namespace console {
namespace {

constexpr int kNoticeRow = 25;
constexpr int kNoticeAttribute = 14;  // yellow on black
constexpr std::string_view kNotice =
    "Waiting for another game to save in this folder (Esc stops waiting)";
constexpr std::uint8_t kEsc = 27;

class ScreenLockWait : public pc::LockWait {
 public:
  explicit ScreenLockWait(Console& con) : con_(con) {}

  pc::Nanos Now() override { return con_.machine().Now(); }

  bool Pause(pc::Nanos deadline) override {
    con_.machine().WaitUntil(deadline);
    // Only an Esc typed since the notice came up: one typed before it was meant for a prompt.
    return !(shown_ && con_.machine().keyboard.TakeCharacter(kEsc, typed_before_));
  }

  void Notice(const std::filesystem::path&) override {
    con_.SaveRegion(kNoticeRow, 1, kNoticeRow, pc::kColumns, saved_row_);
    con_.PrintAt(std::string(pc::kColumns, ' '), kNoticeRow, 1, kNoticeAttribute);
    con_.PrintAt(kNotice, kNoticeRow, 1, kNoticeAttribute);
    shown_ = true;
    typed_before_ = con_.machine().keyboard.Waiting();
  }

  void Over() override {
    if (!shown_) return;
    con_.RestoreRegion(kNoticeRow, 1, kNoticeRow, pc::kColumns, saved_row_);
    shown_ = false;
  }

 private:
  Console& con_;
  std::array<std::uint8_t, 2 * pc::kColumns> saved_row_{};
  bool shown_ = false;
  std::size_t typed_before_ = 0;
};

}  // namespace

pc::FolderLock Console::LockFolder() {
  // Every save takes the lock first: the clock catches up with the real one before it, so that
  // the wait is measured from where the player is.
  m_.BeforeFileWrite();
  ScreenLockWait wait(*this);
  pc::FolderLock lock = pc::LockFolder(m_.dos, wait);
  m_.BeforeFileWrite();  // after a wait, whose pauses may have let the clock run ahead
  return lock;
}

}  // namespace console
