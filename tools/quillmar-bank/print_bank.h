// Printed sheets for a quiz played on paper: the host's master sheet (every question with its
// answers, the right one marked, and its fact) and the players' answer sheet (a box to tick for
// each letter of each question), as plain text or as one self-contained HTML page made to print.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank_text.h"
#include "csv_bank.h"

namespace tools::bank {

enum class Sheet { kHost, kPlayers };
enum class SheetFormat { kText, kHtml };

// `title` heads the sheet (the bank's name). `notes` may be empty (a bank file has none).
std::string PrintSheet(const std::vector<ParsedQuestion>& questions,
                       const std::vector<QuestionNotes>& notes, std::string_view title, Sheet sheet,
                       SheetFormat format);

// Text fit to be shown or printed: invalid UTF-8 and control characters (but line ends) become
// U+FFFD.
std::string PrintableText(std::string_view utf8);
// The text with &, <, >, " and ' written as HTML references.
std::string EscapeHtml(std::string_view text);

}  // namespace tools::bank
