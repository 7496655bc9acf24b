// quillmar-bank: the question bank between its text form and QUILLMAR.ANS.
//
//   quillmar-bank build [--any-count] [--skip-if-small] SRC... -o QUILLMAR.ANS
//   quillmar-bank dump QUILLMAR.ANS [-o FILE.txt]
//   quillmar-bank check FILE...
//   quillmar-bank import-opentdb FILE.json [--seed N] [-o FILE.txt]
//
// Problems are reported as file:line: message; the exit status is 1 for bad input, 2 for a bad
// command line. An output file is written whole or not at all.
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bank_check.h"
#include "bank_text.h"
#include "data/question_bank.h"
#include "opentdb.h"
#include "pc/files.h"

namespace {

using namespace tools::bank;

constexpr int kBadInput = 1;
constexpr int kBadUsage = 2;
constexpr std::size_t kInputLimit = 64u << 20;
constexpr int kMaxAnyCount = 32767;  // what the 16-bit count can say

constexpr std::string_view kUsage =
    "usage: quillmar-bank build [--any-count] [--skip-if-small] SRC... -o QUILLMAR.ANS\n"
    "       quillmar-bank dump QUILLMAR.ANS [-o FILE.txt]\n"
    "       quillmar-bank check FILE...\n"
    "       quillmar-bank import-opentdb FILE.json [--seed N] [-o FILE.txt]\n";

int Usage(std::string_view problem) {
  std::cerr << "quillmar-bank: " << problem << "\n" << kUsage;
  return kBadUsage;
}

bool ReadInput(const std::string& file, std::string& text) {
  std::vector<std::uint8_t> bytes;
  if (auto e = pc::TryReadFile(file, kInputLimit + 1, bytes)) {
    std::cerr << "quillmar-bank: " << e->Message() << "\n";
    return false;
  }
  if (bytes.size() > kInputLimit) {
    std::cerr << file << ": larger than " << (kInputLimit >> 20) << " MB; not a question bank\n";
    return false;
  }
  text.assign(bytes.begin(), bytes.end());
  return true;
}

bool WriteOutput(const std::string& file, std::string_view bytes) {
  if (file.empty()) {
    std::cout << bytes;
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "quillmar-bank: cannot write the standard output\n";
      return false;
    }
    return true;
  }
  const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto e = pc::TryReplaceFile(file, data)) {
    std::cerr << "quillmar-bank: " << e->Message() << "\n";
    return false;
  }
  return true;
}

// A bank file as records; problems with its layout are reported and give nullopt.
std::optional<std::vector<data::QuestionRecord>> DecodeBankFile(const std::string& file,
                                                                std::string_view bytes) {
  if (bytes.size() < 2) {
    std::cerr << file << ": too short for a question bank (" << bytes.size() << " bytes)\n";
    return std::nullopt;
  }
  const auto count = static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(bytes[0]) | (static_cast<std::uint8_t>(bytes[1]) << 8)));
  if (count < 0) {
    std::cerr << file << ": the question count is negative (" << count << ")\n";
    return std::nullopt;
  }
  const std::size_t expected = 2 + static_cast<std::size_t>(count) * data::kRecordSize;
  if (bytes.size() != expected) {
    std::cerr << file << ": holds " << bytes.size() << " bytes, but a bank of " << count
              << " questions has " << expected
              << (bytes.size() < expected ? "; the file is cut short\n"
                                          : "; there are bytes after the last question\n");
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
  for (const Problem& p : bank.errors) std::cerr << p.Text() << "\n";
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

int Build(const std::vector<std::string>& args) {
  std::vector<std::string> sources;
  std::string output;
  bool any_count = false;
  bool skip_if_small = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return Usage("-o needs a file name");
      output = args[++i];
    } else if (args[i] == "--any-count") {
      any_count = true;
    } else if (args[i] == "--skip-if-small") {
      skip_if_small = true;
    } else if (args[i].starts_with("-") && args[i] != "-") {
      return Usage("unknown option " + args[i]);
    } else {
      sources.push_back(args[i]);
    }
  }
  if (sources.empty()) return Usage("build needs at least one source file");
  if (output.empty()) return Usage("build needs -o OUTPUT");

  const auto bank = ParseSources(sources);
  if (!bank) return kBadInput;
  const int count = static_cast<int>(bank->questions.size());
  const int low = any_count ? 0 : data::kMinQuestions;
  const int high = any_count ? kMaxAnyCount : data::kMaxQuestions;
  if (count < data::kMinQuestions && skip_if_small && !any_count) {
    std::cerr << "quillmar-bank: only " << count << " questions so far, " << data::kMinQuestions
              << " needed; " << output << " not built\n";
    return 0;
  }
  if (count < low || count > high) {
    std::cerr << sources.back() << ": the sources hold " << count << " questions; a bank needs "
              << low << " to " << high << "\n";
    return kBadInput;
  }
  std::vector<data::QuestionRecord> records;
  for (const ParsedQuestion& q : bank->questions) records.push_back(q.record);
  const auto bytes = data::EncodeBank(records);
  if (!WriteOutput(output,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    return kBadInput;
  }
  return 0;
}

int Dump(const std::vector<std::string>& args) {
  std::string input;
  std::string output;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) return Usage("-o needs a file name");
      output = args[++i];
    } else if (input.empty() && !args[i].starts_with("-")) {
      input = args[i];
    } else {
      return Usage("dump takes one bank file");
    }
  }
  if (input.empty()) return Usage("dump needs a bank file");
  std::string bytes;
  if (!ReadInput(input, bytes)) return kBadInput;
  const auto records = DecodeBankFile(input, bytes);
  if (!records) return kBadInput;
  const std::string name = std::filesystem::path(input).filename().string();
  return WriteOutput(output, DumpBankText(*records, name)) ? 0 : kBadInput;
}

int Check(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("check needs a file");
  std::vector<ParsedQuestion> questions;
  std::vector<std::string> text_sources;
  for (const std::string& file : args) {
    if (file.starts_with("-")) return Usage("unknown option " + file);
  }
  std::string bytes;
  bool bank_file = false;
  // One bank file, or any number of text sources that together make a bank.
  if (args.size() == 1) {
    if (!ReadInput(args[0], bytes)) return kBadInput;
    bank_file = LooksLikeBankFile(args[0], bytes);
    if (bank_file) {
      const auto records = DecodeBankFile(args[0], bytes);
      if (!records) return kBadInput;
      for (const data::QuestionRecord& r : *records) {
        ParsedQuestion q;
        q.record = r;
        questions.push_back(std::move(q));
      }
    }
  }
  if (!bank_file) {
    const auto bank = ParseSources(args);
    if (!bank) return kBadInput;
    questions = bank->questions;
  }
  const std::string name = args.size() == 1 ? args[0] : "the bank";
  const SourceTexts sources = ReadSources(questions);
  const auto problems = CheckBank(questions, name, &sources);
  for (const Problem& p : problems) std::cout << p.Text() << "\n";
  std::cout << Summary(questions, name, problems.size(), &sources);
  return problems.empty() ? 0 : kBadInput;
}

int ImportOpenTdbCommand(const std::vector<std::string>& args) {
  std::string input;
  std::string output;
  std::optional<std::uint64_t> seed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" || args[i] == "--seed") {
      if (i + 1 >= args.size()) return Usage(args[i] + " needs a value");
      const std::string& value = args[++i];
      if (args[i - 1] == "-o") {
        output = value;
        continue;
      }
      std::size_t used = 0;
      try {
        seed = std::stoull(value, &used);
      } catch (const std::exception&) {
        used = 0;
      }
      if (used != value.size() || value.empty() || value[0] == '-') {
        return Usage("--seed takes a whole number");
      }
    } else if (input.empty() && !args[i].starts_with("-")) {
      input = args[i];
    } else {
      return Usage("import-opentdb takes one JSON file");
    }
  }
  if (input.empty()) return Usage("import-opentdb needs a JSON file");
  std::string json;
  if (!ReadInput(input, json)) return kBadInput;
  if (!seed)
    seed = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
  const ImportResult result =
      ImportOpenTdb(json, std::filesystem::path(input).filename().string(), *seed);
  if (!result.error.empty()) {
    std::cerr << input << ":" << result.error << "\n";
    return kBadInput;
  }
  if (!WriteOutput(output, result.text)) return kBadInput;
  int skipped = 0;
  std::string reasons;
  for (const auto& [reason, n] : result.skipped) {
    skipped += n;
    reasons += (reasons.empty() ? " (" : ", ") + std::to_string(n) + " " + reason;
  }
  if (!reasons.empty()) reasons += ")";
  std::cerr << "quillmar-bank: imported " << result.imported << " questions from " << input
            << ", skipped " << skipped << reasons << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  if (all.empty()) return Usage("no command");
  const std::string& command = all[0];
  const std::vector<std::string> args(all.begin() + 1, all.end());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "build") return Build(args);
  if (command == "dump") return Dump(args);
  if (command == "check") return Check(args);
  if (command == "import-opentdb") return ImportOpenTdbCommand(args);
  return Usage("unknown command " + command);
}
