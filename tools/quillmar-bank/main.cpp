// quillmar-bank: the question bank between its text form and QUILLMAR.ANS.
//
// Problems are reported on stderr as "quillmar-bank: file:line: message"; the exit status is 0
// for success, 1 for a failure (bad input, a file that cannot be read or written) and 2 for a bad
// command line. An output file is written whole or not at all.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bank_check.h"
#include "bank_text.h"
#include "cross_check.h"
#include "csv_bank.h"
#include "data/question_bank.h"
#include "opentdb.h"
#include "pc/exit_status.h"
#include "pc/files.h"
#include "print_bank.h"
#include "tool_io.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

namespace {

using namespace tools::bank;

constexpr int kMaxAnyCount = 32767;  // what the 16-bit count can say
// Inputs past this are no question bank nor any source of one (the largest bank a 16-bit count
// allows is under 7 MB), and are refused before they are read.
constexpr std::size_t kInputLimit = kImportLimit;

constexpr std::string_view kHelp =
    "Usage: quillmar-bank build [--any-count] [--skip-if-small] SRC... -o FILE\n"
    "       quillmar-bank dump QUILLMAR.ANS [-o FILE]\n"
    "       quillmar-bank check [--teams=FILE] [--skip-if-small] FILE...\n"
    "       quillmar-bank import-opentdb FILE.json [--seed N] [-o FILE]\n"
    "       quillmar-bank export-csv FILE... [-o FILE.csv]\n"
    "       quillmar-bank import-csv FILE.csv [-o FILE]\n"
    "       quillmar-bank template-csv [-o FILE.csv]\n"
    "       quillmar-bank print [--players] [--html] [--title=TEXT] FILE... [-o FILE]\n"
    "Build, take apart, check and import Quillmar question banks.\n"
    "\n"
    "Commands:\n"
    "  build           the bank file from text sources (40 to 600 questions)\n"
    "  dump            a bank file as text\n"
    "  check           a bank file, or text sources that make one, for problems\n"
    "  import-opentdb  Open Trivia Database questions (JSON, at most 16 MB) as text\n"
    "  export-csv      a bank file, or text sources, as a spreadsheet (CSV)\n"
    "  import-csv      a spreadsheet (CSV) of questions as text\n"
    "  template-csv    an empty spreadsheet (CSV) to fill in, with one example\n"
    "  print           the host's sheet (questions, answers, the right one marked,\n"
    "                  facts) or the players' answer sheet, as text or HTML\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  write FILE (a link is followed; a device or FIFO is\n"
    "                     written as it is); without it dump, print, the\n"
    "                     imports and the CSV commands write the standard output\n"
    "      --any-count    build: any number of questions up to 32767\n"
    "      --skip-if-small  build, check: with fewer than 40 questions do nothing\n"
    "      --seed=N       import-opentdb: the seed that places the right answers\n"
    "      --players      print: the players' answer sheet, not the host's\n"
    "      --html         print: a page to print from a browser, not plain text\n"
    "      --title=TEXT   print: the heading (the file's name without it)\n"
    "      --teams=FILE   check: the team table (teams.list beside the sources\n"
    "                     without it)\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a failure (bad input, a file not read or written),\n"
    "2 a bad command line.\n";

const tool_io::Tool kTool("quillmar-bank");
using tool_io::Shown;

void Say(std::string_view message) {
  kTool.Say(message);
}
int Usage(std::string_view problem) {
  return kTool.Usage(problem);
}

bool ReadInput(const std::string& file, std::string& text) {
  auto bytes = kTool.Read(file, kInputLimit, "a question bank or a source of one");
  if (bytes) text = std::move(*bytes);
  return bytes.has_value();
}

bool WriteOutput(const std::string& file, std::string_view text) {
  return kTool.Write(file, text);
}

// A bank file as records; problems with its layout are reported and give nullopt.
std::optional<std::vector<data::QuestionRecord>> DecodeBankFile(const std::string& file,
                                                                std::string_view bytes) {
  if (bytes.size() < 2) {
    Say(Shown(file) + ": too short for a question bank (" + std::to_string(bytes.size()) +
        " bytes)");
    return std::nullopt;
  }
  const auto count = static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8)));
  if (count < 0) {
    Say(Shown(file) + ": the question count is negative (" + std::to_string(count) + ")");
    return std::nullopt;
  }
  const std::size_t expected = 2 + static_cast<std::size_t>(count) * data::kRecordSize;
  if (bytes.size() != expected) {
    Say(Shown(file) + ": holds " + std::to_string(bytes.size()) + " bytes, but a bank of " +
        std::to_string(count) + " questions has " + std::to_string(expected) +
        (bytes.size() < expected ? "; the file is cut short"
                                 : "; there are bytes after the last question"));
    return std::nullopt;
  }
  std::vector<data::QuestionRecord> records;
  for (int n = 0; n < count; ++n) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(bytes.data()) + 2 +
                     static_cast<std::size_t>(n) * data::kRecordSize;
    records.push_back(data::DecodeRecord(std::span<const std::uint8_t, data::kRecordSize>(
        at, static_cast<std::size_t>(data::kRecordSize))));
  }
  return records;
}

// Text sources parsed in the order given; all errors are reported.
std::optional<ParsedBank> ParseSources(const std::vector<std::string>& sources) {
  ParsedBank bank;
  bool ok = true;
  for (const std::string& source : sources) {
    std::string text;
    if (!ReadInput(source, text)) {
      ok = false;
      continue;
    }
    ParseBankText(text, source, bank);
  }
  for (const Problem& p : bank.errors) Say(p.Text());
  if (!ok || !bank.errors.empty()) return std::nullopt;
  return bank;
}

bool LooksLikeBankFile(const std::string& file, std::string_view bytes) {
  std::string lower;
  for (char c : file.substr(file.size() >= 4 ? file.size() - 4 : 0)) {
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == ".ans") return true;
  if (bytes.size() < 2) return false;
  const std::size_t count =
      static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8);
  return bytes.size() == 2 + count * data::kRecordSize;
}

struct Options {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  bool any_count = false;
  bool skip_if_small = false;
  std::optional<std::uint64_t> seed;
  std::string teams;
  bool players = false;
  bool html = false;
  std::optional<std::string> title;
  std::vector<std::string> given;  // the long names of the options given, for the checks
};

int Build(const Options& o) {
  if (o.files.empty()) return Usage("build needs at least one source file");
  if (o.output.empty()) return Usage("build needs -o OUTPUT");
  const auto bank = ParseSources(o.files);
  if (!bank) return pc::kExitFailure;
  const int count = static_cast<int>(bank->questions.size());
  const int low = o.any_count ? 0 : data::kMinQuestions;
  const int high = o.any_count ? kMaxAnyCount : data::kMaxQuestions;
  if (count < data::kMinQuestions && o.skip_if_small && !o.any_count) {
    Say("only " + std::to_string(count) + " questions so far, " +
        std::to_string(data::kMinQuestions) + " needed; " + Shown(o.output) + " not built");
    return pc::kExitOk;
  }
  if (count < low || count > high) {
    Say(Shown(o.files.back()) + ": the sources hold " + std::to_string(count) +
        " questions; a bank needs " + std::to_string(low) + " to " + std::to_string(high));
    return pc::kExitFailure;
  }
  std::vector<data::QuestionRecord> records;
  for (const ParsedQuestion& q : bank->questions) records.push_back(q.record);
  const auto bytes = data::EncodeBank(records);
  return WriteOutput(o.output,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
             ? pc::kExitOk
             : pc::kExitFailure;
}

int Dump(const Options& o) {
  if (o.files.size() != 1) return Usage("dump takes one bank file");
  const std::string& input = o.files[0];
  std::string bytes;
  if (!ReadInput(input, bytes)) return pc::kExitFailure;
  const auto records = DecodeBankFile(input, bytes);
  if (!records) return pc::kExitFailure;
  const std::string name = std::filesystem::path(input).filename().string();
  return WriteOutput(o.output, DumpBankText(*records, name)) ? pc::kExitOk : pc::kExitFailure;
}

// The questions of one bank file, or of any number of text sources that together make a bank;
// nullopt once every problem with them has been reported.
struct LoadedBank {
  std::vector<ParsedQuestion> questions;
  bool bank_file = false;
};
std::optional<LoadedBank> LoadBank(const std::vector<std::string>& files) {
  LoadedBank loaded;
  if (files.size() == 1) {
    std::string bytes;
    if (!ReadInput(files[0], bytes)) return std::nullopt;
    loaded.bank_file = LooksLikeBankFile(files[0], bytes);
    if (loaded.bank_file) {
      const auto records = DecodeBankFile(files[0], bytes);
      if (!records) return std::nullopt;
      for (const data::QuestionRecord& r : *records) {
        ParsedQuestion q;
        q.record = r;
        loaded.questions.push_back(std::move(q));
      }
      return loaded;
    }
  }
  auto bank = ParseSources(files);
  if (!bank) return std::nullopt;
  loaded.questions = std::move(bank->questions);
  return loaded;
}

int Check(const Options& o) {
  if (o.files.empty()) return Usage("check needs a file");
  auto loaded = LoadBank(o.files);
  if (!loaded) return pc::kExitFailure;
  const std::vector<ParsedQuestion>& questions = loaded->questions;
  const bool bank_file = loaded->bank_file;
  if (o.skip_if_small && questions.size() < static_cast<std::size_t>(data::kMinQuestions)) {
    Say("only " + std::to_string(questions.size()) + " questions so far, " +
        std::to_string(data::kMinQuestions) + " needed; not checked");
    return pc::kExitOk;
  }
  const std::string name = o.files.size() == 1 ? o.files[0] : "the bank";
  const SourceTexts sources = ReadSources(questions);
  auto problems = CheckBank(questions, name, &sources);
  for (Problem& p : CheckGiveAways(questions, name)) problems.push_back(std::move(p));
  // The team table: the one named, or the one beside the text sources.
  std::string teams_file = o.teams;
  if (teams_file.empty() && !bank_file) {
    const auto beside = std::filesystem::path(o.files[0]).parent_path() / kTeamTableName;
    std::error_code ignored;
    if (std::filesystem::exists(beside, ignored)) teams_file = beside.string();
  }
  if (!teams_file.empty()) {
    const auto text = kTool.Read(teams_file, kInputLimit, "a team table");
    if (!text) return pc::kExitFailure;
    std::vector<Problem> table_errors;
    const TeamTable table = ParseTeamTable(*text, teams_file, table_errors);
    for (Problem& p : table_errors) problems.push_back(std::move(p));
    for (Problem& p : CheckTeamStems(questions, table, name)) problems.push_back(std::move(p));
  }
  // The problems are messages like every other of the tool's; the summary is the report.
  for (const Problem& p : problems) Say(p.Text());
  if (!WriteOutput("", Summary(questions, name, problems.size(), &sources))) {
    return pc::kExitFailure;
  }
  return problems.empty() ? pc::kExitOk : pc::kExitFailure;
}

int ExportCsvCommand(const Options& o) {
  if (o.files.empty()) return Usage("export-csv needs a bank file or its text sources");
  const auto loaded = LoadBank(o.files);
  if (!loaded) return pc::kExitFailure;
  std::vector<Problem> problems;
  const auto notes = ReadNotes(loaded->questions, ReadSources(loaded->questions), problems);
  const std::string name = o.files.size() == 1 ? o.files[0] : "the bank";
  const std::string csv = ExportCsv(loaded->questions, notes, name, problems);
  for (const Problem& p : problems) Say(p.Text());
  if (!problems.empty()) return pc::kExitFailure;
  return WriteOutput(o.output, csv) ? pc::kExitOk : pc::kExitFailure;
}

int ImportCsvCommand(const Options& o) {
  if (o.files.size() != 1) return Usage("import-csv takes one CSV file");
  std::string csv;
  if (!ReadInput(o.files[0], csv)) return pc::kExitFailure;
  const CsvImport result = ImportCsv(csv, o.files[0]);
  for (const Problem& p : result.errors) Say(p.Text());
  if (!result.errors.empty()) return pc::kExitFailure;
  if (!WriteOutput(o.output, result.text)) return pc::kExitFailure;
  Say("imported " + std::to_string(result.imported) + " questions from " + Shown(o.files[0]));
  return pc::kExitOk;
}

int TemplateCsvCommand(const Options& o) {
  if (!o.files.empty()) return Usage("template-csv takes no file; give -o FILE for its output");
  return WriteOutput(o.output, TemplateCsv()) ? pc::kExitOk : pc::kExitFailure;
}

int PrintCommand(const Options& o) {
  if (o.files.empty()) return Usage("print needs a bank file or its text sources");
  const auto loaded = LoadBank(o.files);
  if (!loaded) return pc::kExitFailure;
  std::vector<Problem> problems;
  const auto notes = ReadNotes(loaded->questions, ReadSources(loaded->questions), problems);
  for (const Problem& p : problems) Say(p.Text());
  if (!problems.empty()) return pc::kExitFailure;
  const std::string title =
      o.title ? *o.title
              : (o.files.size() == 1 ? std::filesystem::path(o.files[0]).filename().string()
                                     : std::string("Quillmar quiz"));
  const std::string sheet =
      PrintSheet(loaded->questions, notes, title, o.players ? Sheet::kPlayers : Sheet::kHost,
                 o.html ? SheetFormat::kHtml : SheetFormat::kText);
  return WriteOutput(o.output, sheet) ? pc::kExitOk : pc::kExitFailure;
}

int ImportOpenTdbCommand(const Options& o) {
  if (o.files.size() != 1) return Usage("import-opentdb takes one JSON file");
  const std::string& input = o.files[0];
  std::string json;
  if (!ReadInput(input, json)) return pc::kExitFailure;
  const std::uint64_t seed =
      o.seed ? *o.seed
             : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  const ImportResult result =
      ImportOpenTdb(json, std::filesystem::path(input).filename().string(), seed);
  json = std::string();  // the text is not needed while the result is written
  if (!result.error.empty()) {
    const bool at_line = result.error[0] >= '0' && result.error[0] <= '9';
    Say(Shown(input) + (at_line ? ":" : ": ") + result.error);
    return pc::kExitFailure;
  }
  if (!WriteOutput(o.output, result.text)) return pc::kExitFailure;
  int skipped = 0;
  std::string reasons;
  for (const auto& [reason, n] : result.skipped) {
    skipped += n;
    reasons += (reasons.empty() ? " (" : ", ") + std::to_string(n) + " " + reason;
  }
  if (!reasons.empty()) reasons += ")";
  Say("imported " + std::to_string(result.imported) + " questions from " + Shown(input) +
      ", skipped " + std::to_string(skipped) + reasons);
  return pc::kExitOk;
}

// Which options each command takes.
bool Allowed(const std::string& command, std::string_view option) {
  if (option == "output") return command != "check";
  if (option == "any-count") return command == "build";
  if (option == "skip-if-small") return command == "build" || command == "check";
  if (option == "seed") return command == "import-opentdb";
  if (option == "teams") return command == "check";
  if (option == "players" || option == "html" || option == "title") return command == "print";
  return false;
}

}  // namespace

namespace {

// The command line carried out; its exit status.
int Run(int argc, char** argv) {
  enum { kAnyCount = 256, kSkipIfSmall, kSeed, kTeams, kPlayers, kHtml, kTitle };
  const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                 {"any-count", no_argument, nullptr, kAnyCount},
                                 {"skip-if-small", no_argument, nullptr, kSkipIfSmall},
                                 {"seed", required_argument, nullptr, kSeed},
                                 {"teams", required_argument, nullptr, kTeams},
                                 {"players", no_argument, nullptr, kPlayers},
                                 {"html", no_argument, nullptr, kHtml},
                                 {"title", required_argument, nullptr, kTitle},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  Options o;
  opterr = 0;  // the messages are ours, in the form of every other one
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv, ":o:hV", long_options, &index);
    if (c == -1) break;
    switch (c) {
      case 'h':
        return WriteOutput("", kHelp) ? pc::kExitOk : pc::kExitFailure;
      case 'V':
        return WriteOutput("", "quillmar-bank " QUILLMAR_VERSION "\n") ? pc::kExitOk
                                                                       : pc::kExitFailure;
      case 'o':
        o.output = optarg;
        o.given.emplace_back("output");
        break;
      case kAnyCount:
        o.any_count = true;
        o.given.emplace_back("any-count");
        break;
      case kSkipIfSmall:
        o.skip_if_small = true;
        o.given.emplace_back("skip-if-small");
        break;
      case kPlayers:
        o.players = true;
        o.given.emplace_back("players");
        break;
      case kHtml:
        o.html = true;
        o.given.emplace_back("html");
        break;
      case kTitle:
        o.title = optarg;
        o.given.emplace_back("title");
        break;
      case kTeams:
        o.teams = optarg;
        o.given.emplace_back("teams");
        break;
      case kSeed: {
        const std::string value = optarg;
        std::size_t used = 0;
        try {
          o.seed = std::stoull(value, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used != value.size() || value.empty() || value[0] == '-') {
          return Usage("--seed takes a whole number");
        }
        o.given.emplace_back("seed");
        break;
      }
      case ':':
        return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind >= argc) return Usage("no command");
  o.command = argv[optind];
  o.files.assign(argv + optind + 1, argv + argc);
  if (o.command == "help") return WriteOutput("", kHelp) ? pc::kExitOk : pc::kExitFailure;
  if (o.command != "build" && o.command != "dump" && o.command != "check" &&
      o.command != "import-opentdb" && o.command != "export-csv" && o.command != "import-csv" &&
      o.command != "template-csv" && o.command != "print") {
    return Usage("unknown command " + o.command);
  }
  for (const std::string& option : o.given) {
    if (!Allowed(o.command, option)) return Usage(o.command + " takes no --" + option);
  }
  if (o.command == "build") return Build(o);
  if (o.command == "dump") return Dump(o);
  if (o.command == "check") return Check(o);
  if (o.command == "export-csv") return ExportCsvCommand(o);
  if (o.command == "import-csv") return ImportCsvCommand(o);
  if (o.command == "template-csv") return TemplateCsvCommand(o);
  if (o.command == "print") return PrintCommand(o);
  return ImportOpenTdbCommand(o);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is a failed write to report, not a reason to die without a word.
  ::signal(SIGPIPE, SIG_IGN);
  const int status = Run(argc, argv);
  // Every write to the standard output was checked as it was made; a file it was sent to may
  // still report a failure only when it is closed.
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
    Say(std::string("cannot close the standard output: ") + std::strerror(errno));
    return status == pc::kExitOk ? pc::kExitFailure : status;
  }
  return status;
}
