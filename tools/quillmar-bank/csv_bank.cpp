#include "csv_bank.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "data/question_bank.h"
#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr std::string_view kLetters = "ABCD";
constexpr std::size_t kColumnCount = std::size(kCsvColumns);
enum Column { kQuestion, kA, kB, kC, kD, kRight, kLevel, kTopic, kFact, kSource };
// More columns than this in a row is no bank either.
constexpr std::size_t kMaxColumns = 64;

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string CodePoint(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The spreadsheet's name of a column: A, B, ..., Z, AA, ...
std::string ColumnName(std::size_t index) {
  std::string name;
  for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26) {
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return name;
}

// ---- The text form's comments ----

int LastLine(const ParsedQuestion& q) {
  int last = std::max(q.line, q.question_line);
  for (const int line : q.answer_lines) last = std::max(last, line);
  return last;
}

// ---- Fields as plain text ----

// The UTF-8 of a code page 437 field that a ":" line gives back as it is: its text padded with
// blanks to `width` (any width when 0), no blank at its start, no control character, every
// character one that reads back as its byte. nullopt otherwise.
std::optional<std::string> PlainUtf8(std::string_view field, std::size_t width) {
  const std::size_t last = field.find_last_not_of(' ');
  const std::string_view text = last == std::string_view::npos ? "" : field.substr(0, last + 1);
  if ((width != 0 && field.size() != width) || (!text.empty() && text.front() == ' ')) {
    return std::nullopt;
  }
  for (const char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    const char32_t u = pc::Cp437ToUnicode(b);
    if (u < 0x20 || pc::UnicodeToCp437(u) != b) return std::nullopt;
  }
  return pc::Cp437ToUtf8(text);
}

// The question as the cell holds it: the sentence whose word wrap gives its three lines, or else
// the lines themselves, one a line of the cell (blank lines at the end left out).
std::optional<std::string> QuestionCell(const data::QuestionRecord& r) {
  std::array<std::string, 3> lines;
  for (std::size_t i = 0; i < 3; ++i) {
    auto line = PlainUtf8(r.lines[i], data::kQuestionLineWidth);
    if (!line) return std::nullopt;
    lines[i] = std::move(*line);
  }
  std::string joined;
  for (const std::string& line : r.lines) {
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t start = line.find_first_not_of(' ', i);
      if (start == std::string::npos) break;
      const std::size_t end = std::min(line.find(' ', start), line.size());
      if (!joined.empty()) joined += ' ';
      joined.append(line, start, end - start);
      i = end;
    }
  }
  if (joined.empty()) return std::nullopt;
  if (const auto wrapped = WrapQuestion(joined); wrapped && *wrapped == r.lines) {
    return pc::Cp437ToUtf8(joined);
  }
  std::size_t used = 3;
  while (used > 0 && lines[used - 1].empty()) --used;
  std::string cell;
  for (std::size_t i = 0; i < used; ++i) cell += (i ? "\n" : "") + lines[i];
  // One exact line stays a cell of lines: a line end after it.
  if (used == 1) cell += '\n';
  return cell;
}

// ---- CSV cells ----

bool NumberLike(std::string_view text) {
  bool digit = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(".,eE%$+- ").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit;
}

// A whole number or a decimal that a spreadsheet writes back exactly as it reads it.
bool KeptAsNumber(std::string_view text) {
  if (text.empty() || text.size() > 15) return false;
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos ||
      (whole.size() > 1 && whole[0] == '0')) {
    return false;
  }
  if (point == std::string_view::npos) return true;
  const std::string_view fraction = text.substr(point + 1);
  return !fraction.empty() && fraction.find_first_not_of("0123456789") == std::string_view::npos &&
         fraction.back() != '0';
}

// A cell as CSV. A spreadsheet reads a cell beginning with "=", "+", "-" or "@" as a formula, and
// one that looks like a number as that number ("007" comes back as "7", "1e5" as "100000"):
// such a cell, and one beginning with "'", gets a "'" in front, which keeps it text and which the
// import takes off again.
void AppendCell(std::string& out, std::string_view text) {
  std::string cell;
  if (!text.empty() && (std::string_view("=+-@'").find(text.front()) != std::string_view::npos ||
                        (NumberLike(text) && !KeptAsNumber(text)))) {
    cell = "'";
  }
  cell += text;
  if (cell.find_first_of(",;\"\r\n\t") == std::string::npos && cell.front() != ' ' &&
      cell.back() != ' ') {
    out += cell;
    return;
  }
  out += '"';
  for (const char c : cell) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendRow(std::string& out, const std::array<std::string, kColumnCount>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) out += ',';
    if (!cells[i].empty()) AppendCell(out, cells[i]);
  }
  out += "\r\n";
}

std::string HeaderRow() {
  std::string out;
  std::array<std::string, kColumnCount> names;
  for (std::size_t i = 0; i < kColumnCount; ++i) names[i] = std::string(kCsvColumns[i]);
  AppendRow(out, names);
  return out;
}

struct Cell {
  std::string text;
  std::size_t column = 0;
};
struct Row {
  int number = 0;  // as the spreadsheet numbers its rows, from 1
  std::vector<std::string> cells;
};

// RFC 4180 CSV, with the separator (",", ";" or a tab) the first row uses, any line end, and
// the bounds of a bank. Every fault is appended to `errors`; nullopt when the file cannot be
// read on past one.
std::optional<std::vector<Row>> ReadCsv(std::string_view csv, const std::string& file,
                                        std::vector<Problem>& errors) {
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") csv.remove_prefix(3);
  char separator = ',';
  for (std::size_t i = 0; i < csv.size() && csv[i] != '\n' && csv[i] != '\r'; ++i) {
    if (csv[i] == '"') {
      const std::size_t close = csv.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (csv[i] == ',' || csv[i] == ';' || csv[i] == '\t') {
      separator = csv[i];
      break;
    }
  }
  std::vector<Row> rows;
  Row row{1, {}};
  std::string cell;
  bool long_cell = false;
  std::size_t i = 0;
  auto end_cell = [&]() {
    if (long_cell) {
      errors.push_back({file, row.number,
                        "column " + ColumnName(row.cells.size()) + ": longer than " +
                            std::to_string(kCsvMaxCell) + " bytes"});
    }
    long_cell = false;
    if (row.cells.size() < kMaxColumns) {
      row.cells.push_back(std::move(cell));
    } else if (row.cells.size() == kMaxColumns && !cell.empty()) {
      errors.push_back({file, row.number, "more than " + std::to_string(kMaxColumns) + " columns"});
      row.cells.emplace_back();
    }
    cell.clear();
  };
  auto take = [&](char c) {
    if (cell.size() < kCsvMaxCell) {
      cell += c;
    } else {
      long_cell = true;
    }
  };
  auto end_row = [&]() -> bool {
    end_cell();
    rows.push_back(std::move(row));
    row = Row{rows.back().number + 1, {}};
    if (rows.size() > static_cast<std::size_t>(kCsvMaxRows) + 1) {
      errors.push_back({file, rows.back().number,
                        "more than " + std::to_string(kCsvMaxRows) +
                            " rows of questions; a bank holds at most that many"});
      return false;
    }
    return true;
  };
  while (i < csv.size()) {
    const char c = csv[i];
    if (c == '"' && cell.empty() && !long_cell) {
      // A quoted cell: up to the quote that is not doubled.
      const int start_row = row.number;
      const std::size_t start_column = row.cells.size();
      ++i;
      bool closed = false;
      while (i < csv.size()) {
        if (csv[i] == '"') {
          if (i + 1 < csv.size() && csv[i + 1] == '"') {
            take('"');
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        take(csv[i++]);
      }
      if (!closed) {
        errors.push_back({file, start_row,
                          "column " + ColumnName(start_column) +
                              ": the quoted cell that starts here has no closing quote"});
        return std::nullopt;
      }
      if (i < csv.size() && csv[i] != separator && csv[i] != '\n' && csv[i] != '\r') {
        errors.push_back({file, row.number,
                          "column " + ColumnName(row.cells.size()) +
                              ": text after the closing quote (write \"\" for a quote inside)"});
        while (i < csv.size() && csv[i] != separator && csv[i] != '\n' && csv[i] != '\r') ++i;
      }
      continue;
    }
    if (c == separator) {
      end_cell();
      ++i;
    } else if (c == '\n' || c == '\r') {
      i += (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') ? 2 : 1;
      if (!end_row()) return std::nullopt;
    } else {
      take(c);
      ++i;
    }
  }
  if (!cell.empty() || !row.cells.empty()) end_row();
  return rows;
}

// A cell's text as the question gets it: blanks at the ends dropped, and one "'" in front taken
// off (spreadsheets, and the export, put it before text that must not become a number).
std::string CellText(std::string_view cell) {
  std::string_view text = Trim(cell);
  if (!text.empty() && text.front() == '\'') text = Trim(text.substr(1));
  return std::string(text);
}

// What is wrong with a text for a field of the game, or empty.
std::string Cp437Fault(std::string_view utf8, std::string* cp437) {
  char32_t bad = 0;
  auto bytes = pc::Utf8ToCp437(utf8, &bad);
  if (bytes) {
    if (cp437) *cp437 = std::move(*bytes);
    return {};
  }
  if (bad == '\t') return "holds a tab";
  if (bad < 0x20) return "holds the control character " + CodePoint(bad);
  if (bad == 0xFFFD && utf8.find("\xEF\xBF\xBD") == std::string_view::npos) {
    return "is not valid UTF-8 text (save the file as UTF-8)";
  }
  std::string shown;
  pc::AppendUtf8(shown, bad);
  return "holds \"" + shown + "\" (" + CodePoint(bad) +
         "), which code page 437 does not have; write it another way";
}

// What is wrong with a text for a comment line, or empty: any UTF-8 text of one line will do.
std::string CommentFault(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b == '\n' || b == '\r') return "holds a line break; a comment is one line";
    if (b < 0x20 || b == 0x7F) return "holds the control character " + CodePoint(b);
    const auto decoded = pc::DecodeUtf8(utf8.substr(i));
    if (!decoded) return "is not valid UTF-8 text (save the file as UTF-8)";
    i += decoded->length;
  }
  return {};
}

}  // namespace

std::vector<QuestionNotes> ReadNotes(const std::vector<ParsedQuestion>& questions,
                                     const SourceTexts& sources, std::vector<Problem>& problems) {
  std::vector<QuestionNotes> notes(questions.size());
  std::map<std::string, std::vector<std::size_t>> by_file;
  for (std::size_t n = 0; n < questions.size(); ++n) {
    if (questions[n].line != 0) by_file[questions[n].file].push_back(n);
  }
  static constexpr std::array<std::pair<std::string_view, std::string QuestionNotes::*>, 4> kKeys =
      {{{"Topic:", &QuestionNotes::topic},
        {"Fact:", &QuestionNotes::fact},
        {"Source:", &QuestionNotes::source},
        {"Level:", &QuestionNotes::level}}};
  for (const auto& [file, members] : by_file) {
    const auto source = sources.find(file);
    if (source == sources.end()) continue;
    const std::string_view text = source->second;
    std::size_t next = 0;  // the first question whose block ends at or after this line
    int line = 0;
    for (std::size_t at = 0; at <= text.size() && next < members.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view row = Trim(text.substr(at, end - at));
      at = end + 1;
      ++line;
      while (next < members.size() && LastLine(questions[members[next]]) < line) ++next;
      if (next == members.size() || row.empty() || row.front() != '#') continue;
      const std::string_view comment = Trim(row.substr(1));
      for (const auto& [key, field] : kKeys) {
        if (!comment.starts_with(key)) continue;
        std::string& value = notes[members[next]].*field;
        if (!value.empty()) {
          problems.push_back({file, line,
                              "a second \"# " + std::string(key) +
                                  "\" line for the question at line " +
                                  std::to_string(questions[members[next]].line)});
        } else {
          value = Trim(comment.substr(key.size()));
        }
      }
    }
  }
  return notes;
}

std::string ExportCsv(const std::vector<ParsedQuestion>& questions,
                      const std::vector<QuestionNotes>& notes, const std::string& file,
                      std::vector<Problem>& problems) {
  std::string out = "\xEF\xBB\xBF" + HeaderRow();
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const ParsedQuestion& q = questions[n];
    const data::QuestionRecord& r = q.record;
    std::array<std::string, kColumnCount> cells;
    auto refuse = [&](const std::string& why) {
      const std::string where = q.line == 0 ? "question " + std::to_string(n + 1) + ": " : "";
      problems.push_back({q.file.empty() ? file : q.file, q.line, where + why});
    };
    const std::size_t right = kLetters.find(r.letter);
    if (right == std::string_view::npos) {
      refuse("the answer letter is not one of A, B, C, D");
      continue;
    }
    auto question = QuestionCell(r);
    if (!question) {
      refuse(
          "the question holds what only the exact form of the text can say (blanks at the "
          "start of a line, control characters); a spreadsheet cannot keep it");
      continue;
    }
    cells[kQuestion] = std::move(*question);
    bool plain = true;
    for (std::size_t a = 0; a < 4 && plain; ++a) {
      auto answer = PlainUtf8(r.answers[a], data::kAnswerWidth);
      plain = answer && !answer->empty();
      if (plain) cells[kA + a] = std::move(*answer);
    }
    if (!plain) {
      refuse(
          "an answer is empty or holds what only the exact form of the text can say; a "
          "spreadsheet cannot keep it");
      continue;
    }
    cells[kRight] = std::string(1, r.letter);
    if (n < notes.size()) {
      cells[kLevel] = notes[n].level;
      cells[kTopic] = notes[n].topic;
      cells[kFact] = notes[n].fact;
      cells[kSource] = notes[n].source;
    }
    AppendRow(out, cells);
  }
  return out;
}

CsvImport ImportCsv(std::string_view csv, const std::string& file) {
  CsvImport result;
  std::vector<Problem>& errors = result.errors;
  const auto rows = ReadCsv(csv, file, errors);
  if (!rows) return result;
  if (rows->empty()) {
    errors.push_back({file, 1, "no row of column names (" + HeaderRow().substr(0, 60) + "...)"});
    return result;
  }
  // Which cell of a row holds which column, by the names of the first row.
  std::array<std::optional<std::size_t>, kColumnCount> at;
  const Row& header = rows->front();
  for (std::size_t c = 0; c < header.cells.size(); ++c) {
    const std::string name = CellText(header.cells[c]);
    if (name.empty()) continue;
    std::optional<std::size_t> known;
    for (std::size_t k = 0; k < kColumnCount; ++k) {
      const std::string_view want = kCsvColumns[k];
      if (name.size() == want.size() &&
          std::equal(name.begin(), name.end(), want.begin(), [](char a, char b) {
            return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) ==
                   (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
          })) {
        known = k;
      }
    }
    const std::string where = "column " + ColumnName(c) + ": ";
    if (!known) {
      std::string names;
      for (const std::string_view n : kCsvColumns)
        names += (names.empty() ? "" : ", ") + std::string(n);
      errors.push_back(
          {file, 1,
           where + "\"" + name.substr(0, 40) + "\" is no column of a bank (" + names + ")"});
    } else if (at[*known]) {
      errors.push_back(
          {file, 1, where + "a second \"" + std::string(kCsvColumns[*known]) + "\" column"});
    } else {
      at[*known] = c;
    }
  }
  for (std::size_t k = 0; k <= kRight; ++k) {
    if (!at[k]) {
      errors.push_back({file, 1,
                        "the first row names no \"" + std::string(kCsvColumns[k]) +
                            "\" column; it holds the columns' names"});
    }
  }
  if (!errors.empty()) return result;

  std::string& text = result.text;
  for (std::size_t r = 1; r < rows->size(); ++r) {
    const Row& row = (*rows)[r];
    if (std::all_of(row.cells.begin(), row.cells.end(),
                    [](const std::string& c) { return Trim(c).empty(); })) {
      continue;  // spreadsheets leave empty rows
    }
    const std::size_t before = errors.size();
    auto fault = [&](std::size_t column, const std::string& what) {
      errors.push_back({file, row.number,
                        "column " + ColumnName(*at[column]) + " (" +
                            std::string(kCsvColumns[column]) + "): " + what});
    };
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const bool named = std::find(at.begin(), at.end(), std::optional<std::size_t>(c)) != at.end();
      if (!named && !Trim(row.cells[c]).empty()) {
        errors.push_back(
            {file, row.number, "column " + ColumnName(c) + ": a cell outside the named columns"});
      }
    }
    std::array<std::string, kColumnCount> cell;
    for (std::size_t k = 0; k < kColumnCount; ++k) {
      if (at[k] && *at[k] < row.cells.size()) cell[k] = CellText(row.cells[*at[k]]);
    }
    // The question: one sentence word-wrapped, or up to three lines as they are.
    std::string question_lines;
    if (cell[kQuestion].empty()) {
      fault(kQuestion, "the question is empty");
    } else if (cell[kQuestion].find('\n') == std::string::npos) {
      std::string cp437;
      std::string reason = Cp437Fault(cell[kQuestion], &cp437);
      if (reason.empty()) WrapQuestion(cp437, &reason);
      if (reason.empty()) {
        // The words as the game will show them, one blank between each two, each character
        // written as the text form writes it.
        std::string words;
        for (const char c : pc::Cp437ToUtf8(cp437)) {
          if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
        }
        question_lines = "Q: " + words + "\n";
      } else {
        fault(kQuestion, reason);
      }
    } else {
      std::vector<std::string> lines;
      std::string_view rest = cell[kQuestion];
      while (true) {
        const std::size_t end = rest.find('\n');
        lines.emplace_back(Trim(rest.substr(0, end)));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      if (lines.empty()) {
        fault(kQuestion, "the question is empty");
      } else if (lines.size() > 3) {
        fault(kQuestion,
              "holds " + std::to_string(lines.size()) + " lines; a question has 3 at most");
      } else {
        std::array<std::string, 3> padded;
        bool fits = true;
        for (std::size_t l = 0; l < lines.size(); ++l) {
          std::string cp437;
          const std::string reason = Cp437Fault(lines[l], &cp437);
          if (!reason.empty()) {
            fault(kQuestion, "line " + std::to_string(l + 1) + " " + reason);
            fits = false;
          } else if (cp437.size() > static_cast<std::size_t>(data::kQuestionLineWidth)) {
            fault(kQuestion, "line " + std::to_string(l + 1) + " is " +
                                 std::to_string(cp437.size()) + " characters long; 36 at most");
            fits = false;
          }
          if (reason.empty()) lines[l] = pc::Cp437ToUtf8(cp437);
          padded[l] = cp437;
          padded[l].resize(data::kQuestionLineWidth, ' ');
        }
        for (std::size_t l = lines.size(); l < 3; ++l)
          padded[l].assign(data::kQuestionLineWidth, ' ');
        if (fits) {
          // The lines a sentence would wrap into are written as that sentence, as a dump does.
          std::string joined;
          for (const std::string& l : lines) {
            if (l.empty()) continue;
            joined += (joined.empty() ? "" : " ") + l;
          }
          std::string cp437;
          if (Cp437Fault(joined, &cp437).empty()) {
            if (const auto wrapped = WrapQuestion(cp437);
                wrapped && *wrapped == padded && joined.find("  ") == std::string::npos) {
              question_lines = "Q: " + joined + "\n";
            }
          }
          if (question_lines.empty()) {
            for (std::size_t l = 0; l < lines.size(); ++l) {
              if (l > 0 && lines[l].empty()) continue;
              question_lines += "Q" + std::to_string(l + 1) + ":" + (lines[l].empty() ? "" : " ") +
                                lines[l] + "\n";
            }
          }
        }
      }
    }
    for (std::size_t a = 0; a < 4; ++a) {
      std::string& answer = cell[kA + a];
      std::string cp437;
      std::string reason;
      if (answer.empty()) {
        reason = "the answer is empty";
      } else if (answer.find('\n') != std::string::npos) {
        reason = "holds a line break; an answer is one line";
      } else if (reason = Cp437Fault(answer, &cp437);
                 reason.empty() && cp437.size() > static_cast<std::size_t>(data::kAnswerWidth)) {
        reason = "is " + std::to_string(cp437.size()) + " characters long; 24 at most";
      }
      if (!reason.empty()) {
        fault(kA + a, reason);
      } else {
        answer = pc::Cp437ToUtf8(cp437);
      }
    }
    std::string& right = cell[kRight];
    if (right.size() == 1 && right[0] >= 'a' && right[0] <= 'd')
      right[0] = static_cast<char>(right[0] - 'a' + 'A');
    if (right.size() != 1 || kLetters.find(right[0]) == std::string_view::npos) {
      fault(kRight,
            "\"" + right.substr(0, 20) + "\" is not the letter of an answer (A, B, C or D)");
    }
    if (at[kLevel] && !cell[kLevel].empty() &&
        (cell[kLevel].size() != 1 || cell[kLevel][0] < '1' || cell[kLevel][0] > '3')) {
      fault(kLevel, "\"" + cell[kLevel].substr(0, 20) + "\" is no level; 1, 2, 3 or empty");
    }
    for (const std::size_t k : {kTopic, kFact, kSource}) {
      if (!at[k]) continue;
      if (const std::string reason = CommentFault(cell[k]); !reason.empty()) fault(k, reason);
    }
    if (errors.size() != before) continue;
    if (result.imported > 0) text += '\n';
    if (!cell[kTopic].empty()) text += "# Topic: " + cell[kTopic] + "\n";
    if (!cell[kFact].empty()) text += "# Fact: " + cell[kFact] + "\n";
    if (!cell[kSource].empty()) text += "# Source: " + cell[kSource] + "\n";
    if (!cell[kLevel].empty()) text += "# Level: " + cell[kLevel] + "\n";
    text += question_lines;
    for (std::size_t a = 0; a < 4; ++a) {
      text += std::string(right[0] == kLetters[a] ? "*" : "") + kLetters[a] + ": " + cell[kA + a] +
              "\n";
    }
    ++result.imported;
  }
  if (!errors.empty()) {
    result.text.clear();
    result.imported = 0;
  }
  return result;
}

std::string TemplateCsv() {
  std::string out = "\xEF\xBB\xBF" + HeaderRow();
  AppendRow(
      out, {"Which team won the first Super Bowl, played in January 1967?", "Kansas City Chiefs",
            "Green Bay Packers", "Oakland Raiders", "New York Jets", "B", "1", "Championship games",
            "Super Bowl I (January 15, 1967) was won by Green Bay over Kansas City, 35-10.",
            "Pro Football Hall of Fame, Super Bowl I"});
  return out;
}

}  // namespace tools::bank
