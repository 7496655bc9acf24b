// quillmar-golden-record: makes the record of a golden game from its script (NAME.keys): the
// game played on the headless PC in a fresh folder of the golden data, the keys handed over as
// the script gives them, with the record of the run written as the game itself writes it.
//
//   quillmar-golden-record SCRIPT DATA OUT
//
// A script is lines of words; '#' starts a comment.
//   words TEXT...    the command line
//   display mono     a monochrome display
//   remove NAME      the fresh folder lacks this file
//   cursor N         the fresh folder's saved cursor (0 by default: a new order at the start)
//   order identity   the fresh folder's order asks the questions in their order, 1 first
//   keys TOKENS...   keys in the order they are handed over, each when the game looks for one:
//                    a token's characters are one key each, except {Enter} {Esc} {Backspace}
//                    {Tab} {F1} {F2} {F5} {Alt+N}; {space} is the blank; ~N lets N ticks pass
//                    before the next key.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/common/run_record.h"
#include "hosts/headless/headless_pc.h"
#include "pc/files.h"

namespace {

// The time of day of every golden game: the same order each time.
constexpr std::uint64_t kGoldenTimeOfDay = 1'767'225'600'000'000'000ULL;

int Fail(const std::string& message) {
  std::cerr << "quillmar-golden-record: " << message << "\n";
  return 1;
}

bool QueueToken(hosts::HeadlessPc& pc, const std::string& token, std::string& error) {
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~') {
      pc.QueueDelay(std::stoi(token.substr(i + 1)));
      return true;
    }
    if (token[i] != '{') {
      pc.Queue(pc::CharKey(static_cast<std::uint8_t>(token[i])));
      continue;
    }
    const std::size_t end = token.find('}', i);
    if (end == std::string::npos) {
      error = "an unclosed { in " + token;
      return false;
    }
    const std::string name = token.substr(i + 1, end - i - 1);
    i = end;
    if (name == "Enter")
      pc.Queue(pc::CharKey(13));
    else if (name == "Esc")
      pc.Queue(pc::CharKey(27));
    else if (name == "Backspace")
      pc.Queue(pc::CharKey(8));
    else if (name == "Tab")
      pc.Queue(pc::CharKey(9));
    else if (name == "space")
      pc.Queue(pc::CharKey(' '));
    else if (name == "F1")
      pc.QueueF(1);
    else if (name == "F2")
      pc.QueueF(2);
    else if (name == "F5")
      pc.QueueF(5);
    else if (name == "Alt+N")
      pc.QueueAlt('N');
    else {
      error = "an unknown key {" + name + "}";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: quillmar-golden-record SCRIPT DATA OUT");
  const std::filesystem::path data = argv[2];
  std::ifstream in(argv[1]);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);

  std::string words;
  bool mono = false;
  std::vector<std::string> removed;
  int cursor = 0;
  bool identity = false;
  std::vector<std::string> tokens;
  std::string line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream split(line);
    std::string keyword;
    if (!(split >> keyword)) continue;
    std::string word;
    if (keyword == "words") {
      std::getline(split >> std::ws, words);
    } else if (keyword == "display") {
      split >> word;
      mono = word == "mono";
    } else if (keyword == "remove") {
      while (split >> word) removed.push_back(word);
    } else if (keyword == "cursor") {
      split >> cursor;
    } else if (keyword == "order") {
      split >> word;
      identity = word == "identity";
    } else if (keyword == "keys") {
      while (split >> word) tokens.push_back(word);
    } else {
      return Fail("unknown line: " + line);
    }
  }

  // A fresh folder: the golden data, the cursor, an empty order (which the start shuffles).
  char pattern[] = "/tmp/quillmar-golden-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return Fail("cannot make a folder");
  const std::filesystem::path folder = pattern;
  for (const char* name : {"QUILLMAR.ANS", "QUILLMAR.SCR", "QUILLMAR.OPN"}) {
    std::filesystem::copy_file(data / name, folder / name);
  }
  {
    std::ofstream(folder / "QUILLMAR.CFG", std::ios::binary)
        << static_cast<char>(cursor & 0xFF) << static_cast<char>((cursor >> 8) & 0xFF);
    std::ofstream order(folder / "QUILLMAR.QUE", std::ios::binary);
    for (int n = 1; identity && n <= 48; ++n) {
      const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(n));
      for (int i = 0; i < 4; ++i) order << static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
  }
  for (const std::string& name : removed) std::filesystem::remove(folder / name);

  hosts::HeadlessPc pc(folder);
  pc.SetMonochrome(mono);
  pc.FixTimeOfDay(kGoldenTimeOfDay);
  std::string error;
  for (const std::string& token : tokens) {
    if (!QueueToken(pc, token, error)) return Fail(error);
  }
  hosts::RunRecorder recorder(argv[3], QUILLMAR_VERSION, words, mono, folder);
  pc.machine().observer = &recorder;
  int status = -1;
  try {
    auto state = std::make_unique<game::GameState>(pc.machine());
    game::RunQuillmar(*state, words);
  } catch (const pc::RunEnd& end) {
    status = end.status;
  } catch (const hosts::HeadlessStall&) {
    // The script ends at a prompt: so does the record.
  }
  pc.machine().observer = nullptr;
  if (status >= 0) recorder.End(status);
  std::filesystem::remove_all(folder);
  if (recorder.error()) return Fail(recorder.error()->Message());
  if (pc.QueuedKeys() > 0) return Fail("the game ended before the script's last keys");
  return 0;
}
