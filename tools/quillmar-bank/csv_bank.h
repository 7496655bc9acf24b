// The question bank as a spreadsheet: one row per question, the columns Question, A, B, C, D,
// Right, Level, Topic, Fact and Source under a row of their names, in CSV as spreadsheets open
// and save it. The text form's "# Topic:", "# Fact:", "# Source:" and "# Level:" comments are the
// last four columns; a question of three exact lines is one cell of three lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank_check.h"
#include "bank_text.h"

namespace tools::bank {

// The column names, in the order export-csv writes them.
inline constexpr std::string_view kCsvColumns[] = {"Question", "A",     "B",     "C",    "D",
                                                   "Right",    "Level", "Topic", "Fact", "Source"};

// More rows or longer cells than these are no question bank.
inline constexpr int kCsvMaxRows = 32767;
inline constexpr std::size_t kCsvMaxCell = 4000;

// The comments of each question that the spreadsheet keeps, read from its source text; a
// question read from a bank file has none. Two of one kind for one question are problems.
struct QuestionNotes {
  std::string topic, fact, source, level;
};
std::vector<QuestionNotes> ReadNotes(const std::vector<ParsedQuestion>& questions,
                                     const SourceTexts& sources, std::vector<Problem>& problems);

// The CSV of the questions (UTF-8 with a byte order mark, rows ended by CR LF). A question whose
// fields only the exact "=" form can hold (leading blanks, control characters) is a problem.
std::string ExportCsv(const std::vector<ParsedQuestion>& questions,
                      const std::vector<QuestionNotes>& notes, const std::string& file,
                      std::vector<Problem>& problems);

struct CsvImport {
  std::string text;  // the bank text, one block per row
  int imported = 0;
  std::vector<Problem> errors;  // "file:ROW: column X (name): what is wrong", every one found
};
CsvImport ImportCsv(std::string_view csv, const std::string& file);

// The column names and one question as an example, to fill in a spreadsheet.
std::string TemplateCsv();

}  // namespace tools::bank
