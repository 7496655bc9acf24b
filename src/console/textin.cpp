// The one-line editor. The field is kept at its full width in memory, with `used` saying how much
// of it is text; the screen is updated cell by cell as keys arrive, and the cursor is only ever
// moved relative to where it stands, so the field works wherever the caller put the cursor.
#include "console/textin.h"

#include <algorithm>
#include <string_view>

#include "console/trivhelp.h"
#include "pc/keyboard.h"

namespace console {
namespace {

constexpr std::uint8_t kMonochromeController = 0xB4;  // low byte of the CRT controller port
constexpr std::string_view kRejectBeep = "L16O3EC";

enum class Step { kNext, kFinish, kRestartFromText, kRestartEmpty };

constexpr std::uint8_t ScanOf(pc::Scan scan) {
  return static_cast<std::uint8_t>(scan);
}

class LineEditor {
 public:
  LineEditor(Console& con, std::string& text, int max_length, bool digits_only, bool capitals,
             std::int16_t& exit_code, int attribute, int help_topic,
             const std::function<void()>& toggle_sound)
      : con_(con),
        text_(text),
        original_(text),
        max_length_(max_length),
        digits_only_(digits_only),
        capitals_(capitals),
        exit_code_(exit_code),
        attribute_(attribute),
        help_topic_(help_topic),
        toggle_sound_(toggle_sound) {}

  void Run() {
    if (!Start(original_)) return;
    for (;;) {
      if (insert_ && used_ < position_) NormalMode();
      if (position_ > max_length_) break;
      const std::string key = con_.PollKey();
      if (key.empty()) {
        // Nothing typed yet: let the host sleep until something is.
        con_.IdleUntilKey();
        continue;
      }
      const Step step = key.size() == 2 && key[0] == '\0'
                            ? ExtendedKey(static_cast<std::uint8_t>(key[1]))
                            : CharacterKey(static_cast<std::uint8_t>(key[0]));
      if (step == Step::kFinish) break;
      if (step == Step::kRestartFromText) {
        MoveBy(1 - position_);
        Start(original_);  // the caller's text fitted once, so it fits again
      } else if (step == Step::kRestartEmpty) {
        NormalMode();
        MoveBy(1 - position_);
        Start("");
      }
    }
    NormalMode();
    text_ = field_.substr(0, static_cast<std::size_t>(used_));
    con_.SetCursorVisible(false);
  }

 private:
  // Sets up the field from `initial` and draws it at the cursor; false when the text is too long
  // for the field, in which case nothing at all has been done.
  bool Start(std::string_view initial) {
    colour_adapter_ = con_.PeekByte(0x0000, 0x0463) != kMonochromeController;
    field_ = std::string(initial);
    exit_code_ = kEditAccepted;
    insert_ = false;
    position_ = 1;
    used_ = static_cast<int>(field_.size());
    if (used_ > max_length_) return false;
    field_.resize(static_cast<std::size_t>(std::max(max_length_, 0)), ' ');
    con_.PrintAtCursor(field_, attribute_, 0);
    con_.SetCursorVisible(true);
    NormalMode();
    return true;
  }

  void NormalMode() {
    insert_ = false;
    if (colour_adapter_) {
      con_.SetCursorShape(6, 7);
    } else {
      con_.SetCursorShape(12, 13);
    }
  }

  void InsertMode() {
    insert_ = true;
    con_.SetCursorShape(0, colour_adapter_ ? 7 : 13);
  }

  void MoveBy(int columns) { con_.MoveCursor(std::nullopt, con_.CursorColumn() + columns); }

  char At(int position) const { return field_[static_cast<std::size_t>(position - 1)]; }

  // Writes the field from `position` for `count` cells at the cursor, which does not move.
  void Redraw(int position, int count) {
    if (count <= 0) return;
    con_.PrintAtCursor(std::string_view(field_).substr(static_cast<std::size_t>(position - 1),
                                                       static_cast<std::size_t>(count)),
                       attribute_, 0);
  }

  Step ExtendedKey(std::uint8_t scan) {
    switch (scan) {
      case ScanOf(pc::Scan::kF1): {
        // The help page leaves the cursor wherever its own printing ended.
        const int row = con_.CursorRow();
        const int column = con_.CursorColumn();
        ShowHelp(con_, help_topic_);
        con_.MoveCursor(row, column);
        return Step::kNext;
      }
      case ScanOf(pc::Scan::kF2): {
        const int row = con_.CursorRow();
        const int column = con_.CursorColumn();
        if (toggle_sound_) toggle_sound_();
        con_.MoveCursor(row, column);
        return Step::kNext;
      }
      case ScanOf(pc::Scan::kTab):  // Shift+Tab: Tab itself has a character
      case ScanOf(pc::Scan::kUp):
        exit_code_ = kEditBack;
        return Step::kFinish;
      case ScanOf(pc::Scan::kC):  // Alt+C
        return Step::kRestartEmpty;
      case ScanOf(pc::Scan::kR):  // Alt+R
        return Step::kRestartFromText;
      case ScanOf(pc::Scan::kHome):
        MoveBy(1 - position_);
        position_ = 1;
        return Step::kNext;
      case ScanOf(pc::Scan::kLeft):
        if (position_ == 1) {
          exit_code_ = kEditBack;
          return Step::kFinish;
        }
        --position_;
        MoveBy(-1);
        return Step::kNext;
      case ScanOf(pc::Scan::kRight):
        // Past the last cell the main loop ends the edit.
        ++position_;
        MoveBy(1);
        return Step::kNext;
      case ScanOf(pc::Scan::kEnd):
        MoveBy(used_ + 1 - position_);
        position_ = used_ + 1;
        return Step::kNext;
      case ScanOf(pc::Scan::kDown):
        return Step::kFinish;
      case ScanOf(pc::Scan::kIns):
        if (insert_) {
          NormalMode();
        } else if (position_ <= used_ && used_ < max_length_) {
          // Only where there is text to push aside and room to push it.
          InsertMode();
        }
        return Step::kNext;
      case ScanOf(pc::Scan::kDel):
        DeleteAtCursor();
        return Step::kNext;
      case ScanOf(pc::Scan::kCtrlLeft):
        WordLeft();
        return Step::kNext;
      case ScanOf(pc::Scan::kCtrlRight):
        WordRight();
        return Step::kNext;
      case ScanOf(pc::Scan::kCtrlEnd):
        if (position_ <= used_) {
          const int count = used_ - position_ + 1;
          std::fill_n(field_.begin() + (position_ - 1), count, ' ');
          Redraw(position_, count);
          used_ = position_ - 1;
        }
        return Step::kNext;
      default:
        return Step::kNext;
    }
  }

  Step CharacterKey(std::uint8_t c) {
    switch (c) {
      case 8:  // Backspace
        if (position_ > 1) {
          --position_;
          MoveBy(-1);
          DeleteAtCursor();
        }
        return Step::kNext;
      case 9:   // Tab
      case 13:  // Enter
        return Step::kFinish;
      case 27:  // Esc
        exit_code_ = kEditCancelled;
        return Step::kFinish;
      default:
        break;
    }
    if (c < 32) return Step::kNext;
    if (capitals_ && c >= 'a' && c <= 'z') c &= 0x5F;
    if (digits_only_ && (c < '0' || c > '9')) {
      con_.PlayMusic(kRejectBeep);
      return Step::kNext;
    }
    const char typed = static_cast<char>(c);
    con_.PrintAtCursor(std::string_view(&typed, 1), attribute_, 0);
    MoveBy(1);
    ++position_;
    const auto cell = static_cast<std::size_t>(position_ - 2);  // the cell just written
    if (!insert_) {
      field_[cell] = typed;
      // Cells skipped with Right become part of the text, as blanks.
      used_ = std::max(used_, position_ - 1);
      return Step::kNext;
    }
    ++used_;
    field_.insert(cell, 1, typed);
    field_.pop_back();  // always a blank: insert mode needs room in the field
    Redraw(position_, used_ - position_ + 1);
    return used_ == max_length_ ? Step::kFinish : Step::kNext;
  }

  void DeleteAtCursor() {
    if (position_ > used_) return;
    field_.erase(static_cast<std::size_t>(position_ - 1), 1);
    field_.push_back(' ');
    Redraw(position_, max_length_ - position_ + 1);
    --used_;
  }

  // To the first character of the word the cursor is in, or of the word before.
  void WordLeft() {
    if (position_ == 1) return;
    const int start = position_;
    while (position_ > 1 && At(position_ - 1) == ' ') --position_;
    while (position_ > 1 && At(position_ - 1) != ' ') --position_;
    MoveBy(position_ - start);
  }

  // To the first character of the next word; nothing when there is none.
  void WordRight() {
    int t = position_;
    while (t <= used_ && At(t) != ' ') ++t;
    if (t > used_) return;
    while (t <= used_ && At(t) == ' ') ++t;
    if (t > used_) return;
    MoveBy(t - position_);
    position_ = t;
  }

  Console& con_;
  std::string& text_;
  const std::string original_;
  const int max_length_;
  const bool digits_only_;
  const bool capitals_;
  std::int16_t& exit_code_;
  const int attribute_;
  const int help_topic_;
  const std::function<void()>& toggle_sound_;

  std::string field_;  // always max_length_ characters while the editor runs
  int position_ = 1;   // 1-based cursor place in the field; max_length_ + 1 means past its end
  int used_ = 0;       // characters from the start of the field that count as the text
  bool insert_ = false;
  bool colour_adapter_ = true;
};

}  // namespace

void EditLine(Console& con, std::string& text, std::int16_t max_length, bool digits_only,
              bool capitals, std::int16_t& exit_code, int attribute, int help_topic,
              const std::function<void()>& toggle_sound) {
  LineEditor(con, text, max_length, digits_only, capitals, exit_code, attribute, help_topic,
             toggle_sound)
      .Run();
}

}  // namespace console
