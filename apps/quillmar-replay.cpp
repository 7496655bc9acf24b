// quillmar-replay: a record of a run (QUILLMAR_RECORD) played again on the headless PC, as fast as
// the CPU allows. It prints the scores each game ended with, the high-score entries written and
// the exit status; --verify checks them against what the record claims; --screens writes the
// screen at every wait for a key, --compare checks those screens against a folder of them.
//
// Messages go to stderr after the program's name; the exit status is 0 for success, 1 for a
// failure or a difference and 2 for a bad command line.
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/screen_image.h"
#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/common/run_record.h"
#include "hosts/headless/replay.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "pc/exit_status.h"
#include "pc/files.h"
#include "png_encode.h"
#include "screen_text.h"
#include "tool_io.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kHelp =
    "Usage: quillmar-replay [OPTIONS] FILE\n"
    "Plays a record of a Quillmar run (written by the game when QUILLMAR_RECORD=FILE\n"
    "is set) again exactly, as fast as the computer can, and prints the scores each\n"
    "game ended with, the high-score entries written and the exit status.\n"
    "\n"
    "Options:\n"
    "      --verify       exit 0 when the replay gives exactly what the record\n"
    "                     claims, 1 otherwise, saying where it first differs\n"
    "      --screens=DIR  write the screen at every wait for a key into DIR\n"
    "                     (NNNN-PROMPT.txt, the text form quillmar-screen reads),\n"
    "                     the one the run ends on (NNNN-end.txt) and what it\n"
    "                     said as it ended, if anything (NNNN-end-message.txt)\n"
    "      --png          with --screens, the screens as PNG pictures instead\n"
    "      --compare=DIR  compare the screen at every wait for a key with the\n"
    "                     ones DIR holds (as --screens wrote them), and the end's\n"
    "                     message; exit 1 at the first that differs, naming its\n"
    "                     row and column\n"
    "      --until=N      hand in only the record's first N events\n"
    "      --data=DIR     the game's supplied data files (QUILLMAR.ANS, .SCR, .OPN)\n"
    "                     the record was made with; the installed ones by default\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "A record of another format or game version, or made with other data files, is\n"
    "refused. Exit status: 0 done (and verified), 1 a difference or a failure, 2 a\n"
    "bad command line.\n";

const tool_io::Tool kTool("quillmar-replay");
using tool_io::Shown;

constexpr std::size_t kMaxScreens = 100'000;
constexpr std::size_t kLargestScreenText = 1u << 20;
// Beside the screen a run ends on, what it said as it ended (NNNN-end-message.txt).
constexpr std::string_view kMessageSuffix = "-message.txt";

struct Options {
  bool verify = false;
  bool png = false;
  std::string screens;
  std::string compare;
  std::size_t until = 0;
  std::string data;
  std::string file;
};

std::string ScreenName(std::size_t number, std::string_view name, std::string_view extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04zu-", number);
  return digits + std::string(name) + std::string(extension);
}

screen_text::Picture PictureOf(const pc::Machine& machine) {
  screen_text::Picture picture;
  picture.segment = machine.video.adapter.IsMonochromeController() ? 0xB000 : 0xB800;
  picture.image.assign(machine.video.page0.begin(), machine.video.page0.end());
  return picture;
}

std::string CellText(std::uint8_t character, std::uint8_t attribute) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "character %02X attribute %02X", character, attribute);
  return buf;
}

// What the screens of a run are checked against: the files of a folder, by number.
class ScreenComparison {
 public:
  bool Load(const std::string& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
      kTool.Say("cannot read the folder " + Shown(folder) + ": " + ec.message());
      return false;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      if (name.size() > 9 && name.ends_with(".txt") && names_.size() < kMaxScreens) {
        (name.ends_with(kMessageSuffix) ? messages_ : names_).insert(name);
      }
    }
    folder_ = folder;
    return true;
  }

  // At a wait for a key: the screen it shows against the file of that number.
  void Check(const pc::Machine& machine, std::size_t number, std::string_view prompt) {
    if (!difference_.empty()) return;
    const std::string name = ScreenName(number, prompt, ".txt");
    if (names_.count(name) == 0) {
      const auto other = std::find_if(names_.begin(), names_.end(), [&](const std::string& n) {
        return n.starts_with(name.substr(0, 5));
      });
      difference_ = other == names_.end()
                        ? "screen " + std::to_string(number) + " (" + std::string(prompt) +
                              ") is not in " + Shown(folder_)
                        : "screen " + std::to_string(number) + " is at " + std::string(prompt) +
                              ", expected " + Shown(*other);
      return;
    }
    seen_.insert(name);
    const auto text = kTool.Read((std::filesystem::path(folder_) / name).string(),
                                 kLargestScreenText, "a screen");
    screen_text::Error error;
    const auto expected = text ? screen_text::FromText(*text, &error) : std::nullopt;
    if (!expected || expected->image.size() != pc::kScreenBytes) {
      difference_ = Shown(name) + " is not a screen" + (text ? ": " + error.message : "");
      return;
    }
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) {
        const std::size_t at = pc::CellOffset(row, column);
        const std::uint8_t c = machine.video.page0[at], a = machine.video.page0[at + 1];
        if (c != expected->image[at] || a != expected->image[at + 1]) {
          difference_ = "screen " + Shown(name) + " differs at row " + std::to_string(row) +
                        ", column " + std::to_string(column) + ": expected " +
                        CellText(expected->image[at], expected->image[at + 1]) + ", the replay " +
                        CellText(c, a);
          return;
        }
      }
    }
  }

  // The end's message (the run's last words on stderr, if any) against the folder's message
  // file of that number; a run that says nothing has none.
  void CheckMessage(std::size_t number, const std::string& message) {
    if (!difference_.empty()) return;
    const std::string name = ScreenName(number, "end", kMessageSuffix);
    if (messages_.count(name) == 0) {
      if (!message.empty()) {
        difference_ = "the run ends saying " + Shown(message) + ", which " + Shown(folder_) +
                      " does not hold (" + Shown(name) + ")";
      }
      return;
    }
    seen_.insert(name);
    const auto text = kTool.Read((std::filesystem::path(folder_) / name).string(),
                                 kLargestScreenText, "a message");
    if (text && *text != message) {
      difference_ =
          "the run ends saying " + Shown(message) + ", " + Shown(name) + " holds " + Shown(*text);
    } else if (!text) {
      difference_ = "cannot read " + Shown(name);
    }
  }

  // The first difference, a screen or message the folder has that the replay never showed
  // included.
  std::string Finish() {
    if (difference_.empty()) {
      for (const std::string& name : names_) {
        if (seen_.count(name) == 0) return "the replay never shows " + Shown(name);
      }
      for (const std::string& name : messages_) {
        if (seen_.count(name) == 0) return "the replay never says " + Shown(name);
      }
    }
    return difference_;
  }

 private:
  std::string folder_;
  std::set<std::string> names_, messages_, seen_;
  std::string difference_;
};

bool MakeFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
  }
  kTool.Say("cannot make the folder " + Shown(folder) + ": " + std::strerror(errno));
  return false;
}

std::string Scores(const std::vector<pc::ScoreEntry>& scores) {
  std::string out;
  for (const pc::ScoreEntry& s : scores) {
    if (!out.empty()) out += ", ";
    out +=
        tool_io::ShownMessage(s.name.empty() ? "(empty)" : s.name) + " " + std::to_string(s.score);
  }
  return out;
}

int Run(const Options& o) {
  const auto text = kTool.Read(o.file, hosts::kRecordLimit, "a record");
  if (!text) return pc::kExitFailure;
  hosts::RecordError error;
  const auto record = hosts::ParseRecord(*text, &error);
  if (!record) {
    kTool.Say(Shown(o.file) + (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " +
              error.message);
    return pc::kExitFailure;
  }
  if (record->game_version != QUILLMAR_VERSION) {
    kTool.Say(Shown(o.file) + ": a record of Quillmar " + Shown(record->game_version) +
              "; this is Quillmar " QUILLMAR_VERSION ", which may play it otherwise");
    return pc::kExitFailure;
  }
  std::filesystem::path data = o.data;
  if (data.empty()) data = pc::Dos::SuppliedDataFolder();
  if (data.empty()) {
    kTool.Say("the game's supplied data is not found: name its folder with --data");
    return pc::kExitFailure;
  }
  if (auto problem = hosts::CheckRecordData(*record, data)) {
    kTool.Say(Shown(o.file) + ": " + *problem);
    return pc::kExitFailure;
  }

  ScreenComparison comparison;
  if (!o.compare.empty() && !comparison.Load(o.compare)) return pc::kExitFailure;
  if (!o.screens.empty() && !MakeFolder(o.screens)) return pc::kExitFailure;
  hosts::vga::Font font;
  if (o.png) {
    try {
      font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
    } catch (const hosts::vga::FontError& e) {
      kTool.Say(e.what());
      return pc::kExitFailure;
    }
  }
  bool written = true;
  hosts::ReplayOptions options;
  options.data = data;
  options.until = o.until;
  // The screen at a wait for a key, and the one the run ends on (named "end").
  const auto screen = [&](const hosts::HeadlessPc& pc, std::size_t number, std::string_view name) {
    if (!o.compare.empty()) comparison.Check(pc.machine(), number, name);
    if (o.screens.empty() || !written || number > kMaxScreens) return;
    const std::filesystem::path folder = o.screens;
    if (o.png) {
      std::vector<std::uint8_t> image(hosts::vga::kImageBytes);
      hosts::vga::Render(pc.machine().video.page0, pc.machine().video.cursor, {}, font, image);
      const std::string png = screen_png::EncodePng(image, hosts::vga::kWidth, hosts::vga::kHeight);
      written =
          !png.empty() && kTool.Write((folder / ScreenName(number, name, ".png")).string(), png);
    } else {
      written = kTool.Write((folder / ScreenName(number, name, ".txt")).string(),
                            screen_text::ToText(PictureOf(pc.machine())));
    }
  };
  options.on_key_wait = [&](const hosts::HeadlessPc& pc, std::size_t number, pc::Prompt prompt,
                            bool) { screen(pc, number, pc::PromptName(prompt)); };
  options.on_end = [&](const hosts::HeadlessPc& pc, std::size_t number) {
    screen(pc, number, "end");
  };
  hosts::ReplayResult result;
  try {
    result = hosts::Replay(*record, options, [](pc::Machine& machine, std::string_view words) {
      auto state = std::make_unique<game::GameState>(machine);
      game::RunQuillmar(*state, words);
    });
  } catch (const std::exception& e) {
    kTool.Say(Shown(o.file) + ": " + e.what());
    return pc::kExitFailure;
  }
  if (result.ended) {
    const std::size_t number = result.key_waits + 1;
    if (!o.compare.empty()) comparison.CheckMessage(number, result.end_message);
    if (!o.screens.empty() && written && !o.png && !result.end_message.empty()) {
      written = kTool.Write(
          (std::filesystem::path(o.screens) / ScreenName(number, "end", kMessageSuffix)).string(),
          result.end_message);
    }
  }
  if (!written) return pc::kExitFailure;

  std::string out;
  int game = 0;
  for (const hosts::RecordEvent& claim : result.claims) {
    if (claim.kind == hosts::RecordEvent::kGame) {
      out += "game " + std::to_string(++game) + ": " + Scores(claim.scores) + "\n";
    } else if (claim.kind == hosts::RecordEvent::kTable) {
      out += "high scores: " + Scores(claim.scores) + "\n";
    } else if (claim.kind == hosts::RecordEvent::kEnd) {
      if (!result.end_message.empty()) {
        std::string said = result.end_message;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        out += "the run ends saying: " + tool_io::ShownMessage(said) + "\n";
      }
      out += "exit status " + std::to_string(claim.status) + "\n";
    }
  }
  if (!result.ended) out += "the record ends here: the game waits for a key\n";
  out += std::to_string(result.key_waits) + " waits for a key\n";
  int status = pc::kExitOk;
  if (!o.compare.empty()) {
    if (const std::string difference = comparison.Finish(); !difference.empty()) {
      kTool.Say(Shown(o.file) + ": " + difference);
      status = pc::kExitFailure;
    }
  }
  const auto difference = hosts::FirstDifference(*record, result, o.until);
  if (o.verify) {
    if (difference) {
      kTool.Say(Shown(o.file) + ": differs from the record: " + *difference);
      status = pc::kExitFailure;
    } else {
      out += "verified: the replay gives exactly what the record claims\n";
    }
  } else if (difference) {
    out += "note: " + tool_io::ShownMessage(*difference) + "\n";
  }
  if (!kTool.Write("", out)) return pc::kExitFailure;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  const option long_options[] = {{"verify", no_argument, nullptr, 'v'},
                                 {"screens", required_argument, nullptr, 's'},
                                 {"png", no_argument, nullptr, 'p'},
                                 {"compare", required_argument, nullptr, 'c'},
                                 {"until", required_argument, nullptr, 'u'},
                                 {"data", required_argument, nullptr, 'd'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  Options o;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":hV", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        return kTool.Write("", kHelp) ? pc::kExitOk : pc::kExitFailure;
      case 'V':
        return kTool.Write("", "quillmar-replay " QUILLMAR_VERSION "\n") ? pc::kExitOk
                                                                         : pc::kExitFailure;
      case 'v':
        o.verify = true;
        break;
      case 's':
        o.screens = optarg;
        break;
      case 'p':
        o.png = true;
        break;
      case 'c':
        o.compare = optarg;
        break;
      case 'd':
        o.data = optarg;
        break;
      case 'u': {
        const std::string_view n = optarg;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), o.until);
        if (ec != std::errc() || end != n.data() + n.size() || o.until == 0) {
          return kTool.Usage("--until takes a whole number of events, 1 or more");
        }
        break;
      }
      case ':':
        return kTool.Usage(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return kTool.Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (o.png && o.screens.empty()) return kTool.Usage("--png goes with --screens");
  if (optind + 1 != argc)
    return kTool.Usage(optind >= argc ? "no record named" : "one record at a time");
  o.file = argv[optind];
  return Run(o);
}
