// A whole run of the game on the headless PC, from the command line to the farewell, with keys and
// data files the fuzzer chooses, and now and then a file step that fails. A run ends the way runs
// end (pc::RunEnd), or a little after the keys are used up, or when the virtual clock reaches ten
// minutes (hosts::HeadlessStall); anything else (a crash, a leak, an exception of another kind, a
// stray temporary file, a high-score file out of order) is a fault.
//
// The input, every part optional (what is missing reads as zeros):
//   byte 0  bits 0-2: the command line (a table below; 7 takes it from a block)
//           bit 3: monochrome adapter; bit 4: after the last key the clock may run on 25 seconds
//           (else two seconds); bit 5: a file step fails; bits 6-7: the stored question order
//           (the identity, none, reversed, every entry 1)
//   byte 1  bits 0-5: these files are left out (ANS, QUE, CFG, WIN, SCR, OPN); bit 6: an empty
//           QUILLMAR.WIN; bit 7: a bank file whose count says more than it holds
//   byte 2  bank size: 40 + byte % 11 questions
//   byte 3-4 the saved cursor (little-endian)
//   byte 5  the failing step (byte % 6, in the order of pc::FileStep) and its error (byte / 6)
//   byte 6  which occurrence of that step fails, counted from 1
//   byte 7  random seed of the shuffle
//   byte 8  number of replaced files (low three bits), then for each: which (0-5 as in byte 1,
//           6 the command line) and a block with its bytes (two length bytes, then the bytes)
//   the rest: keys, one after another
//     00-1F  special keys (kSpecial below); 20-7E  that character; 7F  the next byte as a
//     character (any code); 80-FF  the next key comes (byte - 80h) * 3 clock ticks (at most 420 in
//     all) after the one before was taken (with no delay it is handed over when the program next
//     looks for a key)
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/high_scores.h"
#include "data/question_bank.h"
#include "fuzz_support.h"
#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "pc/files.h"
#include "support/game_files.h"

namespace {

enum FileIndex { kAns, kQue, kCfg, kWin, kScr, kOpn, kFileCount };
constexpr std::string_view kFileNames[kFileCount] = {
    "QUILLMAR.ANS", "QUILLMAR.QUE", "QUILLMAR.CFG", "QUILLMAR.WIN", "QUILLMAR.SCR", "QUILLMAR.OPN"};
constexpr std::string_view kCommandLines[7] = {"",     "NOSOUND",       "somesound",  "NOCOLOR",
                                               "P:JO", "nosound p:ann", "P:123456789"};

constexpr pc::Nanos kSecond = 1'000'000'000;
constexpr pc::Nanos kRunLimit = 10 * 60 * kSecond;  // virtual time for the whole run
constexpr int kTicksPerDelayStep = 3;
constexpr int kShortTail = 36;      // ticks: two seconds
constexpr int kLongTail = 455;      // 25 seconds: a whole answer wait and what follows it
constexpr int kLongestDelay = 420;  // ticks: past the end of the answer wait
constexpr int kSmallestBank = 40;
// Enough for a game of forty and a cursor that runs past the end of the bank. The shuffle's time
// grows with the square of the bank, and larger banks are the cursor and order targets' business.
constexpr int kLargestBank = 50;

const pc::Key kSpecial[32] = {
    pc::CharKey(27),
    pc::CharKey(13),
    pc::CharKey(' '),
    pc::CharKey(8),
    pc::CharKey(9),
    pc::ExtendedKey(pc::Scan::kF1),
    pc::ExtendedKey(pc::Scan::kF2),
    pc::ExtendedKey(pc::Scan::kF5),
    pc::AltKey('n'),
    pc::ExtendedKey(pc::Scan::kHome),
    pc::ExtendedKey(pc::Scan::kEnd),
    pc::ExtendedKey(pc::Scan::kLeft),
    pc::ExtendedKey(pc::Scan::kRight),
    pc::ExtendedKey(pc::Scan::kUp),
    pc::ExtendedKey(pc::Scan::kDown),
    pc::ExtendedKey(pc::Scan::kDel),
    pc::ExtendedKey(pc::Scan::kIns),
    pc::ExtendedKey(pc::Scan::kCtrlLeft),
    pc::ExtendedKey(pc::Scan::kCtrlRight),
    pc::ExtendedKey(pc::Scan::kCtrlEnd),
    pc::ExtendedKey(pc::Scan::kF3),
    pc::ExtendedKey(pc::Scan::kF4),
    pc::ExtendedKey(pc::Scan::kF10),
    pc::ExtendedKey(pc::Scan::kF12),
    pc::AltKey('q'),
    pc::ExtendedKey(pc::Scan::kTab),
    pc::ExtendedKey(pc::Scan::kPgUp),
    pc::ExtendedKey(pc::Scan::kPgDn),
    pc::CharKey('y'),
    pc::CharKey('n'),
    pc::CharKey(0),
    pc::AltKey('x'),
};

constexpr int kErrors[] = {ENOSPC, EIO, EACCES, EROFS, ENOENT, EISDIR, EINTR};

using testing_support::Padded;
using testing_support::Put16;

// Question n has its correct answer at "ABCD"[(n - 1) % 4] and names n in its texts.
std::string BankBytes(int count, int stated_count) {
  std::string out;
  Put16(out, stated_count);
  for (int n = 1; n <= count; ++n) {
    const std::string id = std::to_string(n);
    out += Padded("Question " + id + " asks", 36);
    out += Padded("about the game", 36);
    out += Padded("number " + id + "?", 36);
    for (char a = 'A'; a <= 'D'; ++a) out += Padded("Answer " + id + a, 24);
    out += "ABCD"[(n - 1) % 4];
  }
  return out;
}

std::string Single(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  std::string out;
  for (int b = 0; b < 4; ++b) out += static_cast<char>((bits >> (8 * b)) & 0xFF);
  return out;
}

std::string OrderBytes(int count, int kind) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    if (kind == 1) break;
    const int value = kind == 0 ? n : kind == 2 ? count + 1 - n : 1;
    out += Single(static_cast<float>(value));
  }
  return out;
}

std::string Picture(char fill, std::uint8_t attribute) {
  std::string out = "\xFD";
  Put16(out, 0xB800);
  Put16(out, 0);
  Put16(out, 4000);
  for (int cell = 0; cell < 2000; ++cell) {
    out += cell % 80 == 0 ? '|' : fill;
    out += static_cast<char>(attribute);
  }
  return out;
}

// The file layer's seam: fails one occurrence of one step when the input asks for it, and notes
// which files the game wrote and whether it replaced the high-score file.
class Faults : public pc::FileFaults {
 public:
  Faults(std::optional<pc::FileStep> step, int error, int occurrence)
      : step_(step), error_(error), occurrence_(occurrence) {}
  int Inject(pc::FileStep step, const std::filesystem::path& path) override {
    if (step == pc::FileStep::kWrite || step == pc::FileStep::kRename) {
      const std::string name = path.filename().string();
      for (int i = 0; i < kFileCount; ++i) {
        written_[i] =
            written_[i] || name == kFileNames[i] || pc::IsTemporaryFor(name, kFileNames[i]);
      }
    }
    if (step_ && step == *step_ && !fired_ && ++seen_ == occurrence_) {
      fired_ = true;
      return error_;
    }
    if (step == pc::FileStep::kRename && path.filename() == kFileNames[kWin]) wrote_scores_ = true;
    return 0;
  }
  bool fired() const { return fired_; }
  bool wrote_scores() const { return wrote_scores_; }
  // A failed step may have left a file created or cut short: then every file counts as written.
  bool Wrote(int file) const { return fired_ || written_[file]; }

 private:
  std::optional<pc::FileStep> step_;
  int error_;
  int occurrence_;
  int seen_ = 0;
  bool fired_ = false;
  bool wrote_scores_ = false;
  bool written_[kFileCount] = {};
};

// The files of the scratch folder as the last input left them, so that a file is written again
// only when it is to change.
struct FolderState {
  std::optional<std::string> on_disk[kFileCount];
  bool known[kFileCount] = {};
};

void PutFiles(const fuzz::ScratchFolder& folder, FolderState& state,
              const std::optional<std::string_view> (&wanted)[kFileCount]) {
  for (int i = 0; i < kFileCount; ++i) {
    if (state.known[i] && state.on_disk[i] == wanted[i]) continue;
    if (wanted[i]) {
      folder.Write(kFileNames[i], *wanted[i]);
      state.on_disk[i] = std::string(*wanted[i]);
    } else {
      folder.Remove(kFileNames[i]);
      state.on_disk[i].reset();
    }
    state.known[i] = true;
  }
}

// The supplied files are the same for many inputs; they are made once.
const std::string& CachedBank(int count, bool overstated) {
  static std::string banks[kLargestBank + 1][2];
  std::string& bank = banks[count][overstated];
  if (bank.empty()) bank = BankBytes(overstated ? count / 2 : count, count);
  return bank;
}

// Hands the keys of the script over one at a time, each when the one before has been taken and
// its delay has passed, the way a person at the keyboard would type them.
class KeyScript {
 public:
  // Thrown when the script is over and its tail has passed.
  struct ScriptEnded {};

  KeyScript(std::string_view keys, int tail_ticks) : keys_(keys), tail_ticks_(tail_ticks) {}

  void OnWait(hosts::HeadlessPc& pc) {
    if (ended_ && pc.Tick() >= end_tick_) throw ScriptEnded{};
    if (pc.QueuedKeys() != 0 || pc.machine().keyboard.HasKey()) return;
    if (next_key_at_ >= 0) {
      if (pc.Tick() < next_key_at_) return;
      if (!arriving_) {
        arriving_ = true;  // the host delivers it right after this call
        return;
      }
    }
    next_key_at_ = -1;
    int delay = 0;
    while (at_ < keys_.size()) {
      const auto b = static_cast<std::uint8_t>(keys_[at_++]);
      if (b >= 0x80) {
        delay = std::min(delay + (b - 0x80) * kTicksPerDelayStep, kLongestDelay);
        continue;
      }
      pc::Key key;
      if (b < 0x20) {
        key = kSpecial[b];
      } else if (b == 0x7F) {
        key = pc::CharKey(at_ < keys_.size() ? static_cast<std::uint8_t>(keys_[at_++]) : 0);
      } else {
        key = pc::CharKey(b);
      }
      if (trace_) {
        std::fprintf(stderr, "tick %lld, key %02X/%02X after %d ticks; row 3: %s\n",
                     static_cast<long long>(pc.Tick()), key.character, key.scan, delay,
                     pc.Row(3).c_str());
      }
      if (delay == 0) {
        // Handed over when the program next looks for a key, as if typed just then.
        pc.Queue(key);
      } else {
        // Pressed at that tick wherever the program is: a key that comes while the program is
        // busy may be thrown away by the next prompt, as typing ahead is on a PC.
        next_key_at_ = pc.Tick() + delay;
        arriving_ = false;
        pc.PressAt(next_key_at_, key);
      }
      return;
    }
    if (!ended_) {
      // No keys left: whatever runs on its own may run a little longer, then the run stops. The
      // key pressed then only wakes a program that waits for one; it stops the run before it
      // arrives. (A stall would end the run as well, but makes a text of the screen first.)
      ended_ = true;
      end_tick_ = pc.Tick() + tail_ticks_;
      pc.PressAt(end_tick_, pc::CharKey(' '));
    }
  }

 private:
  std::string_view keys_;
  int tail_ticks_;
  std::int64_t end_tick_ = 0;
  std::size_t at_ = 0;
  std::int64_t next_key_at_ = -1;
  bool arriving_ = false;
  bool ended_ = false;
  bool trace_ = std::getenv("QUILLMAR_FUZZ_SHOW") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  const std::uint8_t options = in.Byte();
  const std::uint8_t files = in.Byte();
  const int bank_size = kSmallestBank + in.Byte() % (kLargestBank - kSmallestBank + 1);
  const auto saved_cursor = static_cast<std::int16_t>(in.Word());
  const std::uint8_t fault = in.Byte();
  const int occurrence = 1 + in.Byte();
  const std::uint8_t seed = in.Byte();

  static const std::string kGameScreen = Picture(' ', 0x1F);
  static const std::string kOpeningScreen = Picture('*', 0x4E);
  const std::string order = OrderBytes(bank_size, options >> 6);
  std::string cursor;
  Put16(cursor, saved_cursor);
  std::optional<std::string_view> wanted[kFileCount];
  wanted[kAns] = CachedBank(bank_size, (files & 0x80) != 0);
  wanted[kQue] = order;
  wanted[kCfg] = cursor;
  wanted[kWin] = (files & 0x40) ? std::string_view()
                                : std::string_view(
                                      "ANN\r\n 1000 \r\nBOB\r\n 750 \r\nCY\r\n 500 \r\n"
                                      "\r\n 0 \r\n\r\n 0 \r\n");
  wanted[kScr] = kGameScreen;
  wanted[kOpn] = kOpeningScreen;
  std::string_view command_line = kCommandLines[std::min(options & 7, 6)];
  for (int n = in.Byte() & 7; n > 0; --n) {
    const int which = in.Byte() % (kFileCount + 1);
    const std::string_view block = in.Block();
    if (which == kFileCount) {
      command_line = block;
    } else {
      wanted[which] = block;
    }
  }
  for (int i = 0; i < kFileCount; ++i) {
    if (files & (1 << i)) wanted[i].reset();
  }
  const std::string_view keys = in.Rest();

  static FolderState state;
  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  PutFiles(folder, state, wanted);

  hosts::HeadlessPc pc(folder.path());
  pc.SetMonochrome((options & 8) != 0);
  pc.SetTimeLimit(kRunLimit);
  Faults faults((options & 0x20) ? std::optional<pc::FileStep>(static_cast<pc::FileStep>(fault % 6))
                                 : std::nullopt,
                kErrors[fault / 6 % std::size(kErrors)], occurrence);
  pc.machine().dos.file_faults = &faults;
  KeyScript script(keys, (options & 0x10) ? kLongTail : kShortTail);
  pc.OnWait([&script](hosts::HeadlessPc& p) { script.OnWait(p); });

  game::GameState g(pc.machine());
  g.random.FixSeed(seed);
  try {
    game::RunQuillmar(g, command_line);
  } catch (const pc::RunEnd& end) {
    FUZZ_REQUIRE(end.status == 0 || end.status == pc::kFileErrorStatus);
    if (end.status != 0) FUZZ_REQUIRE(end.report.rfind("quillmar: ", 0) == 0);
  } catch (const KeyScript::ScriptEnded&) {
    // The keys ran out.
  } catch (const hosts::HeadlessStall&) {
    // The virtual clock reached the end of the run.
  }
  // For whoever writes seeds: where the run got to.
  if (std::getenv("QUILLMAR_FUZZ_SHOW")) std::fprintf(stderr, "%s", pc.Text().c_str());

  for (int i = 0; i < kFileCount; ++i) {
    if (faults.Wrote(i)) state.known[i] = false;
  }

  // A replaced file leaves no temporary file behind, whether the replacement worked or not.
  std::error_code listed;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), listed)) {
    FUZZ_REQUIRE(!pc::IsTemporaryFor(entry.path().filename().string(), kFileNames[kWin]));
  }
  // High scores the game wrote are a table best first.
  if (faults.wrote_scores() && !faults.fired()) {
    const data::HighScoreTable table = data::ParseHighScores(folder.Read(kFileNames[kWin]));
    for (std::size_t k = 1; k < table.size(); ++k) {
      FUZZ_REQUIRE(table[k - 1].score >= table[k].score);
    }
  }
  return 0;
}
