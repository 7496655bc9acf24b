// The checks across questions: a right answer named by another question, and a stem naming a
// team that only the right answer played for.
#include "cross_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bank_text.h"

namespace {

using tools::bank::CheckGiveAways;
using tools::bank::CheckTeamStems;
using tools::bank::ParsedBank;
using tools::bank::ParseTeamTable;
using tools::bank::Problem;
using tools::bank::TeamTable;

// One question block of seven lines (the question at the first, answers at the next four);
// `right` (0 to 3) is the marked answer.
std::string Block(const std::string& question, const std::vector<std::string>& answers, int right) {
  std::string text = "# Level: 2\nQ: " + question + "\n";
  for (int a = 0; a < 4; ++a) {
    text += std::string(a == right ? "*" : "") + "ABCD"[a] + ": " +
            answers[static_cast<std::size_t>(a)] + "\n";
  }
  return text + "\n";
}

ParsedBank Parse(const std::vector<std::string>& blocks) {
  std::string text;
  for (const std::string& b : blocks) text += b;
  ParsedBank bank;
  tools::bank::ParseBankText(text, "t.txt", bank);
  EXPECT_TRUE(bank.errors.empty()) << (bank.errors.empty() ? "" : bank.errors[0].Text());
  EXPECT_EQ(bank.questions.size(), blocks.size());
  return bank;
}

std::string All(const std::vector<Problem>& problems) {
  std::string text;
  for (const Problem& p : problems) text += p.Text() + "\n";
  return text;
}

// Questions that name the same famous people, teams and places again and again, as a real bank
// does; none gives another away.
std::vector<std::string> Ordinary() {
  return {
      Block("Which team won Super Bowl III?",
            {"New York Jets", "Baltimore Colts", "Oakland Raiders", "Kansas City Chiefs"}, 0),
      Block("Which quarterback guaranteed victory in Super Bowl III?",
            {"Joe Namath", "Al Woodall", "Babe Parilli", "Earl Morrall"}, 0),
      Block("Which team did Joe Namath finish his career with?",
            {"Los Angeles Rams", "New York Jets", "Baltimore Colts", "Oakland Raiders"}, 0),
      Block("Who threw for 4,007 yards in 1967, a first?",
            {"Sonny Jurgensen", "Joe Namath", "Johnny Unitas", "Bart Starr"}, 1),
      // A common word, a number, a generic answer and a score that other questions also use.
      Block("What scores two points after a tackle in the end zone?",
            {"Field goal", "Safety", "Touchback", "Extra point"}, 1),
      Block("How many points is a field goal worth?", {"3", "2", "1", "6"}, 0),
      Block("In which year did the first Super Bowl take place?", {"1967", "1966", "1970", "1958"},
            0),
      Block("Which team lost Super Bowl I, played in 1967?",
            {"Kansas City Chiefs", "Oakland Raiders", "Dallas Cowboys", "Baltimore Colts"}, 0),
      Block("Is a safety worth more than 3 points?", {"No", "Yes", "Only in 1967", "None"}, 0),
      // Two people who share a surname: naming one does not name the other.
      Block("Who ran for 1,000 yards for Kansas City in 1966?",
            {"Mike Garrett", "Curtis McClinton", "Bert Coan", "Ed Podolak"}, 0),
      Block("Who had 23 sacks in 2025?", {"Myles Garrett", "TJ Watt", "Nick Bosa", "Micah Parsons"},
            0),
      // The same name offered again as an answer tells nothing.
      Block("Who was named MVP of Super Bowl I?",
            {"Max McGee", "Bart Starr", "Jim Taylor", "Elijah Pitts"}, 1),
      Block("Who was named MVP of Super Bowl II?",
            {"Bart Starr", "Max McGee", "Carroll Dale", "Jim Taylor"}, 0),
  };
}

TEST(CrossCheckTest, OrdinaryQuestionsShareWordsWithoutGivingAnythingAway) {
  const ParsedBank bank = Parse(Ordinary());
  EXPECT_EQ(All(CheckGiveAways(bank.questions, "t.txt")), "");
}

TEST(CrossCheckTest, ReportsANameThatIsAnotherQuestionsAnswer) {
  struct Case {
    std::string name;
    std::vector<std::string> planted;  // after the ordinary questions
    std::string expected;              // the report's text
  };
  const int first = 13 * 7 + 2;  // the line of the first planted question
  const std::string first_place = "t.txt:" + std::to_string(first);
  const std::string second = std::to_string(first + 7);
  const std::vector<Case> cases = {
      {"a rare name in another stem",
       {Block("Which Dallas linebacker was MVP of Super Bowl V?",
              {"Chuck Howley", "Lee Roy Jordan", "Dave Edwards", "Bob Lilly"}, 0),
        Block("Which team did Chuck Howley play for?",
              {"Dallas Cowboys", "Chicago Bears", "Detroit Lions", "Green Bay Packers"}, 0)},
       "t.txt:" + second + ": the question names \"Chuck Howley\", the right answer of " +
           first_place + " (\"Which Dallas linebacker was MVP of Super Bowl V?\")"},
      {"a rare answer inside a longer answer",
       {Block("Which company named Denver's stadium in 2001?",
              {"Invesco", "Sports Authority", "Coors", "Empower"}, 0),
        Block("Where did Denver play in 2005?",
              {"Invesco Field", "Mile High Stadium", "Bears Stadium", "Folsom Field"}, 1)},
       "t.txt:" + std::to_string(first + 8) + ": answer A names \"Invesco\", the right answer of " +
           first_place},
      {"a team's nickname in a question about the same Super Bowl",
       {Block("Which team did Green Bay beat in Super Bowl II?",
              {"Kansas City Chiefs", "New York Jets", "Houston Oilers", "Oakland Raiders"}, 3),
        Block("Which Raiders lineman played in Super Bowls II, XI and XV?",
              {"Gene Upshaw", "Art Shell", "Jim Otto", "Dave Dalby"}, 0)},
       "t.txt:" + second + ": the question names \"Raiders\", the right answer of " + first_place},
  };
  for (const Case& c : cases) {
    std::vector<std::string> blocks = Ordinary();
    blocks.insert(blocks.end(), c.planted.begin(), c.planted.end());
    const ParsedBank bank = Parse(blocks);
    const std::string problems = All(CheckGiveAways(bank.questions, "t.txt"));
    EXPECT_NE(problems.find(c.expected), std::string::npos) << c.name << "\n" << problems;
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << c.name << "\n" << problems;
  }

  // The nickname alone, without the same Super Bowl, is only a team named again.
  std::vector<std::string> blocks = Ordinary();
  blocks.push_back(
      Block("Which team did Green Bay beat in Super Bowl II?",
            {"Kansas City Chiefs", "New York Jets", "Houston Oilers", "Oakland Raiders"}, 3));
  blocks.push_back(Block("Which Raiders lineman was enshrined in 1987?",
                         {"Gene Upshaw", "Art Shell", "Jim Otto", "Dave Dalby"}, 0));
  EXPECT_EQ(All(CheckGiveAways(Parse(blocks).questions, "t.txt")), "");
}

constexpr std::string_view kTeams =
    "# Teams first, then who played for them.\n"
    "= Oakland Raiders: Raiders, Los Angeles Raiders, Las Vegas Raiders\n"
    "= Green Bay Packers: Green Bay, Packers\n"
    "= Pittsburgh Steelers: Steelers, Pittsburgh\n"
    "\n"
    "Gene Upshaw: Oakland Raiders\n"
    "Art Shell: oakland raiders\n"
    "Joe Greene: Pittsburgh Steelers\n"
    "Forrest Gregg: Green Bay Packers\n"
    "Jim Otto: Oakland Raiders\n";

TEST(CrossCheckTest, ReadsTheTeamTableAndReportsItsFaults) {
  std::vector<Problem> errors;
  const TeamTable table = ParseTeamTable(kTeams, "teams.list", errors);
  EXPECT_EQ(All(errors), "");
  ASSERT_EQ(table.teams.size(), 3u);
  EXPECT_EQ(table.teams[0].aliases,
            (std::vector<std::string>{"Oakland Raiders", "Raiders", "Los Angeles Raiders",
                                      "Las Vegas Raiders"}));
  ASSERT_TRUE(table.members.contains("ART SHELL"));
  EXPECT_EQ(table.members.at("ART SHELL"), std::vector<std::size_t>{0});

  errors.clear();
  ParseTeamTable(
      "= Chicago Bears: Bears\n"
      "Dick Butkus\n"
      "Walter Payton: Chicago Bears, Soldier Field\n"
      "= Chicago Bears\n"
      "walter  payton: Chicago Bears\n"
      "Gale Sayers:\n"
      "= : nothing\n"
      "Red Grange: Chicago Bears\xE2\x80\x99\n",
      "teams.list", errors);
  EXPECT_EQ(All(errors),
            "teams.list:2: expected \"NAME: TEAM, TEAM\" or \"= TEAM: other names\"\n"
            "teams.list:4: the team \"Chicago Bears\" is given twice\n"
            "teams.list:6: \"Gale Sayers\" names no team\n"
            "teams.list:7: expected \"= TEAM: other names\"\n"
            "teams.list:8: \"Chicago Bears\xE2\x80\x99\" holds a character code page 437 does not "
            "have\n"
            "teams.list:3: the team \"Soldier Field\" has no \"= Soldier Field:\" line\n"
            "teams.list:5: \"walter  payton\" is given twice (first at line 3)\n");
}

TEST(CrossCheckTest, ReportsAStemWhoseTeamOnlyTheRightAnswerPlayedFor) {
  std::vector<Problem> errors;
  const TeamTable table = ParseTeamTable(kTeams, "teams.list", errors);
  ASSERT_EQ(All(errors), "");
  struct Case {
    std::string question;
    std::vector<std::string> answers;
    int right;
    std::string expected;  // empty: no report
  };
  const std::vector<Case> cases = {
      {"Which Raiders lineman played in three Super Bowls?",
       {"Joe Greene", "Gene Upshaw", "Forrest Gregg", "Mean Joe"},
       1,
       "t.txt:2: the question names \"Raiders\", and only the right answer, \"Gene Upshaw\", "
       "belongs to the Oakland Raiders in the team table"},
      // A possessive still names the team; the case of the table's names does not matter.
      {"Who anchored Green Bay's line in the 1960s?",
       {"Joe Greene", "Gene Upshaw", "FORREST GREGG", "Art Shell"},
       2,
       "t.txt:2: the question names \"Green Bay\""},
      // Two options played for the team: the player must know which.
      {"Which Raiders lineman played in three Super Bowls?",
       {"Joe Greene", "Gene Upshaw", "Art Shell", "Forrest Gregg"},
       1,
       ""},
      // The one who played for it is a wrong answer: no give-away.
      {"Which lineman beat the Steelers in Super Bowl XI?",
       {"Joe Greene", "Gene Upshaw", "Forrest Gregg", "Bob Brown"},
       1,
       ""},
      // Without a team in the stem, nothing is looked at.
      {"Which lineman played in three Super Bowls?",
       {"Joe Greene", "Gene Upshaw", "Forrest Gregg", "Bob Brown"},
       1,
       ""},
      // A team's name is a proper name: "pittsburgh" in lower case is not it.
      {"Which lineman was born near pittsburgh, the city?",
       {"Joe Greene", "Gene Upshaw", "Forrest Gregg", "Bob Brown"},
       0,
       ""},
  };
  for (const Case& c : cases) {
    const ParsedBank bank = Parse({Block(c.question, c.answers, c.right)});
    const std::string problems = All(CheckTeamStems(bank.questions, table, "t.txt"));
    if (c.expected.empty()) {
      EXPECT_EQ(problems, "") << c.question;
    } else {
      EXPECT_NE(problems.find(c.expected), std::string::npos) << c.question << "\n" << problems;
    }
  }
}

}  // namespace
