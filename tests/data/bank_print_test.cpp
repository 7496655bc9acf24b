// The printed sheets: the host's with every answer and fact, the players' to tick, as text and as
// a page to print; what the bank holds never reaches them as markup or control bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bank_text.h"
#include "csv_bank.h"
#include "print_bank.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

using tools::bank::PrintSheet;
using tools::bank::Sheet;
using tools::bank::SheetFormat;

constexpr std::string_view kBank =
    "# Fact: Green Bay beat Kansas City 35-10 in the first one.\n"
    "# Level: 1\n"
    "# Topic: Championship games\n"
    "Q: Which team won the first Super Bowl, played in January 1967 at the Los Angeles Memorial "
    "Coliseum?\n"
    "A: Kansas City Chiefs\n"
    "*B: Green Bay Packers\n"
    "C: Oakland Raiders\n"
    "D: New York Jets\n"
    "\n"
    "# Fact: <script>alert(\"x\")</script> & an escape \x1b[2J in a comment\n"
    "Q: Is <b>this</b> & \"that\" 'markup'?\n"
    "A: <i>\n"
    "B: &amp;\n"
    "C: Müller\n"
    "*D: Yes\n";

struct Printed {
  std::vector<tools::bank::ParsedQuestion> questions;
  std::vector<tools::bank::QuestionNotes> notes;
};

Printed Read() {
  tools::bank::ParsedBank bank;
  tools::bank::ParseBankText(kBank, "quiz.txt", bank);
  EXPECT_TRUE(bank.errors.empty());
  std::vector<tools::bank::Problem> problems;
  Printed p{bank.questions,
            tools::bank::ReadNotes(bank.questions, {{"quiz.txt", std::string(kBank)}}, problems)};
  EXPECT_TRUE(problems.empty());
  return p;
}

bool HasControlBytes(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7F;
  });
}

TEST(BankPrintTest, TheHostsSheetMarksTheRightAnswerAndGivesTheFact) {
  const Printed p = Read();
  const std::string text =
      PrintSheet(p.questions, p.notes, "Club night", Sheet::kHost, SheetFormat::kText);
  EXPECT_EQ(text.substr(0, text.find("\n\n2.")),
            "Club night: the host's sheet, 2 questions; the right answer is marked with \"*\".\n"
            "\n"
            "1. Which team won the first Super Bowl, played in January 1967 at the Los\n"
            "   Angeles Memorial Coliseum?\n"
            "     A  Kansas City Chiefs\n"
            "   * B  Green Bay Packers\n"
            "     C  Oakland Raiders\n"
            "     D  New York Jets\n"
            "     Fact: Green Bay beat Kansas City 35-10 in the first one.\n"
            "     Level 1; Championship games");
  EXPECT_NE(text.find("   * D  Yes\n"), std::string::npos) << text;
  EXPECT_NE(text.find("     C  Müller\n"), std::string::npos) << text;
  EXPECT_FALSE(HasControlBytes(text)) << text;
  EXPECT_NE(text.find("an escape \xEF\xBF\xBD[2J"), std::string::npos) << text;

  const std::string html =
      PrintSheet(p.questions, p.notes, "Club <night>", Sheet::kHost, SheetFormat::kHtml);
  EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_NE(html.find("<title>Club &lt;night&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<li class=\"right\">Green Bay Packers</li>"), std::string::npos) << html;
  EXPECT_NE(html.find("Is &lt;b&gt;this&lt;/b&gt; &amp; &quot;that&quot; &#39;markup&#39;?"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<li>&lt;i&gt;</li><li>&amp;amp;</li>"), std::string::npos) << html;
  EXPECT_NE(html.find("Fact: &lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; an escape "
                      "\xEF\xBF\xBD[2J"),
            std::string::npos)
      << html;
  // The bank's text never becomes markup; the page needs nothing from elsewhere.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  for (const char* outside : {"src=", "href=", "<link", "@import", "url("}) {
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(html.find("@media print"), std::string::npos);
  EXPECT_FALSE(HasControlBytes(html));
}

TEST(BankPrintTest, ThePlayersSheetHasABoxForEachLetterOfEachQuestionInOrder) {
  Printed p = Read();
  // Seven questions: three full lines of text would be nine.
  for (int i = 0; i < 5; ++i) p.questions.push_back(p.questions[0]);
  const std::string text =
      PrintSheet(p.questions, {}, "Club night", Sheet::kPlayers, SheetFormat::kText);
  EXPECT_EQ(text,
            "Club night: answer sheet\n\n"
            "Name: ______________________________   Score: ______ of 7\n\n"
            "Tick one letter for each question.\n\n"
            "1. [ ]A [ ]B [ ]C [ ]D   2. [ ]A [ ]B [ ]C [ ]D   3. [ ]A [ ]B [ ]C [ ]D\n"
            "4. [ ]A [ ]B [ ]C [ ]D   5. [ ]A [ ]B [ ]C [ ]D   6. [ ]A [ ]B [ ]C [ ]D\n"
            "7. [ ]A [ ]B [ ]C [ ]D\n");
  EXPECT_EQ(text.find("Green Bay"), std::string::npos) << "no answer on the players' sheet";

  const std::string html =
      PrintSheet(p.questions, {}, "Club night", Sheet::kPlayers, SheetFormat::kHtml);
  std::size_t boxes = 0;
  for (std::size_t at = html.find("class=\"box\""); at != std::string::npos;
       at = html.find("class=\"box\"", at + 1)) {
    ++boxes;
  }
  EXPECT_EQ(boxes, 7u * 4u);
  EXPECT_LT(html.find("<td class=\"n\">1</td>"), html.find("<td class=\"n\">2</td>"));
  EXPECT_LT(html.find("<td class=\"n\">2</td>"), html.find("<td class=\"n\">3</td>"));
  EXPECT_EQ(html.find("Green Bay"), std::string::npos);
}

TEST(BankPrintTest, TheToolPrintsEitherSheetInEitherForm) {
  testing_support::TempFolder folder;
  folder.Write("quiz.txt", kBank);
#ifdef QUILLMAR_BANK_TOOL
  const std::string tool = QUILLMAR_BANK_TOOL;
#else
  const std::string tool = "tools/quillmar-bank/quillmar-bank";
#endif
  const auto host = testing_support::RunProgram({tool, "print", "quiz.txt"}, folder.path());
  EXPECT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(host.out.substr(0, 31), "quiz.txt: the host's sheet, 2 q");
  const auto page = testing_support::RunProgram(
      {tool, "print", "--players", "--html", "--title=Round one", "quiz.txt", "-o", "sheet.html"},
      folder.path());
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_NE(folder.Read("sheet.html").find("<h1>Round one: answer sheet</h1>"), std::string::npos);
  const auto wrong =
      testing_support::RunProgram({tool, "check", "--html", "quiz.txt"}, folder.path());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_NE(wrong.err.find("check takes no --html"), std::string::npos) << wrong.err;
}

}  // namespace
