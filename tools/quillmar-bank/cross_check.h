// Checks across the questions of a bank: one question's right answer named in another question,
// and a stem that names a team when only the right answer ever played for it (from the table of
// which team each name in the bank belongs to).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bank_text.h"

namespace tools::bank {

// The team table: "= TEAM: alias, alias" lines name a team and the other ways a question's text
// names it; "NAME: TEAM, TEAM" lines give the teams a name (an answer) played or coached for.
// Names are held in code page 437, as the questions are.
struct TeamTable {
  struct Team {
    std::string name;
    std::vector<std::string> aliases;  // the name itself first
  };
  std::vector<Team> teams;
  // Normalised name (upper case, single blanks) -> the teams it belongs to.
  std::map<std::string, std::vector<std::size_t>> members;
};

// The table, or the problems of its lines (file:line: message) in `errors`.
TeamTable ParseTeamTable(std::string_view text, const std::string& file,
                         std::vector<Problem>& errors);

// The file name the table goes by beside the bank's sources.
inline constexpr std::string_view kTeamTableName = "teams.list";

// A distinctive name or phrase (a proper name of several words, or a rare name word) of one
// question's right answer that stands in another question's stem, or inside a longer answer of
// it. Each is reported at the question that names it, with the place of the question it gives
// away.
std::vector<Problem> CheckGiveAways(const std::vector<ParsedQuestion>& questions,
                                    const std::string& file);

// A stem that names a team of the table when the right answer is the only one of the four that
// belongs to that team.
std::vector<Problem> CheckTeamStems(const std::vector<ParsedQuestion>& questions,
                                    const TeamTable& table, const std::string& file);

}  // namespace tools::bank
