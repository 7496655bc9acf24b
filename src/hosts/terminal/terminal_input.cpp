// Terminal input to BIOS keys: the key sequences ncurses is taught, and reading what has arrived.
#include <curses.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/kitty_keys.h"
#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"

namespace hosts {
namespace {

// Codes for the key sequences the host teaches ncurses, above any code ncurses hands out itself.
constexpr int kFirstOwnKeyCode = 0x2000;
// A terminal that reports input but never delivers any has gone away.
constexpr int kEmptyReadsMeaningHangup = 8;
// How long the terminal has to answer whether it speaks the kitty keyboard protocol. Terminals
// answer at once; only one that answers nothing at all costs this much at start.
constexpr pc::Nanos kKittyAnswerLimit = 150 * pc::kNanosPerMilli;

// Asks the terminal whether it reports keys by the kitty protocol, and reads the answer; what
// the player typed meanwhile goes to `typed`.
bool AskForKittyKeyboard(int input_fd, int output_fd, std::string& typed) {
  Emit(output_fd, kKittyQuery);
  const pc::Nanos limit = MonotonicNow() + kKittyAnswerLimit;
  std::string answer;
  bool complete = false;
  bool flags = false;
  while (!complete && answer.size() < 4096) {
    const pc::Nanos now = MonotonicNow();
    if (now >= limit) break;
    if (!SleepUntil(input_fd, now, limit, nullptr).input) continue;
    char buffer[256];
    const ssize_t n = read(input_fd, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    flags = KittyAnswer(answer, complete);
  }
  typed = TypedDuringTheAnswer(answer);
  return flags;
}

constexpr Modifiers kCtrl{false, true, false};

struct TerminfoKey {
  const char* capability;    // the terminfo name, where the description has one
  const char* sequences[3];  // what common terminals send when it has not
  TerminalKey key;
};

}  // namespace

void TerminalHost::Impl::SetUpKeys() {
  // Ctrl+Left, Ctrl+Right and Ctrl+End have extended names in terminfo, when they are described at
  // all; the codes ncurses gives them differ from one description to the next. Where a description
  // lacks them, ncurses learns the usual sequences, so that they are not read as Esc and text.
  static const TerminfoKey kNamed[] = {
      {"kLFT5", {"\033[1;5D", "\033[5D", "\033Od"}, {NamedKey::kLeft, kCtrl}},
      {"kRIT5", {"\033[1;5C", "\033[5C", "\033Oc"}, {NamedKey::kRight, kCtrl}},
      {"kEND5", {"\033[1;5F", "\033[4;5~", "\033[8^"}, {NamedKey::kEnd, kCtrl}},
  };
  std::map<int, TerminalKey> extra;
  int next_code = kFirstOwnKeyCode;
  for (const TerminfoKey& named : kNamed) {
    const std::string described = Capability(named.capability);
    if (!described.empty()) {
      const int code = key_defined(described.c_str());
      if (code > 0) extra[code] = named.key;
    }
    for (const char* sequence : named.sequences) {
      const int code = key_defined(sequence);
      if (code > 0) {
        extra.emplace(code, named.key);
      } else if (code == 0 && define_key(sequence, next_code) == OK) {
        extra[next_code++] = named.key;
      }
    }
  }
  // The other cursor keys with modifiers, where the description names them (kLFT3 is Alt+Left,
  // the number the modifier parameter of their sequences): ncurses reads their sequences as codes
  // of its own, which the decoder would otherwise not know.
  static constexpr std::pair<const char*, NamedKey> kCursorNames[] = {
      {"kUP", NamedKey::kUp},     {"kDN", NamedKey::kDown},  {"kLFT", NamedKey::kLeft},
      {"kRIT", NamedKey::kRight}, {"kHOM", NamedKey::kHome}, {"kEND", NamedKey::kEnd},
      {"kPRV", NamedKey::kPgUp},  {"kNXT", NamedKey::kPgDn}, {"kIC", NamedKey::kIns},
      {"kDC", NamedKey::kDel},
  };
  for (const auto& [name, key] : kCursorNames) {
    for (int parameter = 2; parameter <= 8; ++parameter) {
      const std::string described = Capability((name + std::to_string(parameter)).c_str());
      if (described.empty()) continue;
      const int code = key_defined(described.c_str());
      if (code > 0) extra.emplace(code, TerminalKey{key, SequenceModifiers(parameter)});
    }
  }
  decoder = KeyDecoder(std::move(extra));
}

void TerminalHost::Impl::ReadKeys(pc::Machine& machine, bool reported_ready) {
  reading_for = &machine.keyboard;
  std::vector<pc::Key> keys;
  wint_t c = 0;
  int got = 0;
  int result = 0;
  // Everything that has arrived, up to a limit so that a flood cannot hold the game.
  // Each key goes into the keyboard as it is decoded, after the Caps Lock state that came with it.
  // While the screen cannot be seen the PC stands still, and what is typed blind is not taken.
  const auto press = [&] {
    if (Visible()) {
      for (const pc::Key& k : keys) machine.keyboard.Press(k);
    }
    keys.clear();
  };
  while (got < 1024 && (result = wget_wch(stdscr, &c)) != ERR) {
    ++got;
    if (result == KEY_CODE_YES) {
      if (c == KEY_RESIZE) continue;
      decoder.Feed({true, static_cast<int>(c)}, keys);
    } else {
      decoder.Feed({false, static_cast<int>(c)}, keys);
    }
    press();
  }
  if (result == ERR) decoder.Idle(keys);
  press();
  reading_for = nullptr;
  empty_reads = reported_ready && got == 0 ? empty_reads + 1 : 0;
  if (empty_reads >= kEmptyReadsMeaningHangup) throw pc::RunEnd{128 + SIGHUP, ""};
}

void TerminalHost::Impl::SetUpKittyKeyboard() {
  std::string typed;
  kitty = AskForKittyKeyboard(options.input_fd, options.output_fd, typed);
  // Keys typed while the answer was awaited are handed back to ncurses, last byte first, to be
  // read as they would have been; the next wait reads them even though nothing new arrives.
  constexpr std::size_t kMostKept = 64;
  if (typed.size() > kMostKept) typed.resize(kMostKept);
  for (auto byte = typed.rbegin(); byte != typed.rend(); ++byte) {
    if (ungetch(static_cast<unsigned char>(*byte)) == OK) typed_ahead = true;
  }
  if (!kitty) return;
  Emit(options.output_fd, kKittyOn);
  decoder.UseKittyProtocol(
      [this](bool caps_lock_on) {
        if (reading_for != nullptr) caps.Observe(caps_lock_on, *reading_for);
      },
      // Blocked until the next sleep, like the signal the terminal would have sent.
      [](int sig) { raise(sig); });
}

}  // namespace hosts
