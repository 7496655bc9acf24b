#include "cross_check.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "pc/cp437.h"

namespace tools::bank {
namespace {

constexpr std::string_view kLetters = "ABCD";

bool IsUpper(unsigned char c) {
  // A-Z and the capitals of code page 437 (Ç, Ä, Å, É, Æ, Ö, Ü, Ñ).
  return (c >= 'A' && c <= 'Z') || c == 0x80 || c == 0x8E || c == 0x8F || c == 0x90 || c == 0x92 ||
         c == 0x99 || c == 0x9A || c == 0xA5;
}
bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

std::string_view Trim(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Upper case, one blank between words: how names are compared.
std::string Normal(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

// The words of a text: runs of letters and digits ("Green Bay's" is "Green", "Bay", "s").
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsWordByte(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && IsWordByte(static_cast<unsigned char>(text[i]))) ++i;
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Whether `needle` stands in `hay` as consecutive whole words.
bool Contains(const std::vector<std::string>& hay, const std::vector<std::string>& needle) {
  if (needle.empty() || needle.size() > hay.size()) return false;
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The three lines of a question as the one text a player reads.
std::string StemText(const data::QuestionRecord& r) {
  std::string out;
  for (const std::string& line : r.lines) {
    const std::string_view t = Trim(line);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// Words every football quiz uses, capitals or not: naming one of them tells a player nothing.
const std::unordered_set<std::string>& CommonWords() {
  static const std::unordered_set<std::string> kWords = {
      "american", "angeles",    "award",         "awards", "bowl",       "bowls",
      "champion", "champions",  "championship",  "city",   "coach",      "coaches",
      "college",  "conference", "cup",           "day",    "defensive",  "dome",
      "east",     "fame",       "field",         "first",  "football",   "fort",
      "game",     "games",      "hall",          "league", "memorial",   "most",
      "national", "new",        "night",         "north",  "offensive",  "park",
      "player",   "players",    "pro",           "rookie", "saint",      "season",
      "south",    "stadium",    "state",         "sunday", "monday",     "thursday",
      "super",    "team",       "teams",         "trophy", "university", "valuable",
      "week",     "west",       "what",          "when",   "where",      "which",
      "whose",    "with",       "year",          "york",   "none",       "both",
      "neither",  "other",      "before",        "after",  "united",     "states",
      "county",   "colonel",    "international", "world",  "series",     "league's",
      "san",      "los",        "las",           "the",    "from",       "into",
      "over",     "under",      "that",          "this",   "they",       "their",
      "them",     "have",       "been",          "were",   "only",       "last",
      "each",     "every",      "about",         "also",   "called",     "named",
      "known",    "same",       "once",          "jr",     "sr",         "iii",
      "nfl",      "afl",        "afc",           "nfc",    "ncaa",       "aafc",
      "usfl",     "xfl",        "mvp",           "espn",   "tv"};
  return kWords;
}

bool IsRoman(std::string_view w) {
  return !w.empty() && w.find_first_not_of("IVXLC") == std::string_view::npos;
}

int LetterCount(std::string_view w) {
  int n = 0;
  for (const char c : w) n += IsWordByte(static_cast<unsigned char>(c)) && !(c >= '0' && c <= '9');
  return n;
}

struct QuestionWords {
  std::string stem_text;
  std::vector<std::string> stem;
  std::array<std::vector<std::string>, 4> answers;
  std::array<std::string, 4> answer_normal;
};

struct BankWords {
  std::vector<QuestionWords> questions;
  std::unordered_map<std::string, int> questions_with;  // word as written -> questions naming it
  std::unordered_set<std::string> lower_case_words;     // words written in lower case somewhere
};

BankWords ReadWords(const std::vector<ParsedQuestion>& questions) {
  BankWords bank;
  bank.questions.reserve(questions.size());
  for (const ParsedQuestion& q : questions) {
    QuestionWords w;
    w.stem_text = StemText(q.record);
    w.stem = Words(w.stem_text);
    std::set<std::string> seen(w.stem.begin(), w.stem.end());
    for (std::size_t a = 0; a < 4; ++a) {
      w.answers[a] = Words(q.record.answers[a]);
      w.answer_normal[a] = Normal(q.record.answers[a]);
      seen.insert(w.answers[a].begin(), w.answers[a].end());
    }
    for (const std::string& word : seen) {
      ++bank.questions_with[word];
      if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') bank.lower_case_words.insert(word);
    }
    bank.questions.push_back(std::move(w));
  }
  return bank;
}

// A word that names someone or something: a capital, four letters or more, neither a common
// football word nor one the bank also writes in lower case ("Safety" at the start of an answer is
// the safety of the rules).
bool IsNameWord(const BankWords& bank, const std::string& word) {
  if (word.empty() || !IsUpper(static_cast<unsigned char>(word[0])) || LetterCount(word) < 4 ||
      IsRoman(word)) {
    return false;
  }
  const std::string lower = LowerText(word);
  return !CommonWords().contains(lower) && !bank.lower_case_words.contains(lower);
}

// A name that at most this many questions use (the one whose answer it is among them) is all but
// that answer's own: "Silverdome", "Chuck Howley". Naming it anywhere else gives the answer away.
constexpr int kRareQuestions = 2;
// A name word of a stem that this many questions or fewer use ties two questions to one subject.
constexpr int kSubjectQuestions = 3;

// What of a right answer gives it away when another question names it: the whole answer when it
// is a proper name (of several words, or one name word), and the last name word of a longer one
// (the surname, the nickname: "Raiders" of "Oakland Raiders"). First names are not: two players
// share them all the time.
struct AnswerParts {
  std::vector<std::string> whole;  // empty when the answer is no name
  std::string last;                // empty when none, or the whole answer is that word
};

AnswerParts DistinctiveParts(const BankWords& bank, const std::vector<std::string>& answer) {
  AnswerParts parts;
  int capitals = 0;
  int names = 0;
  bool title_case = true;
  for (const std::string& w : answer) {
    const bool capital = IsUpper(static_cast<unsigned char>(w[0]));
    capitals += capital;
    names += IsNameWord(bank, w);
    if (!capital && LetterCount(w) >= 4) title_case = false;
  }
  if (answer.size() == 1 && names == 1) {
    parts.whole = answer;
  } else if (answer.size() >= 2 && capitals >= 2 && names >= 1 && title_case) {
    parts.whole = answer;
    if (IsNameWord(bank, answer.back())) parts.last = answer.back();
  }
  return parts;
}

// "XVI" or "50".
bool IsBowlNumber(std::string_view w) {
  return IsRoman(w) || (!w.empty() && w.size() <= 2 &&
                        w.find_first_not_of("0123456789") == std::string_view::npos);
}

// What ties a stem to its subject: the Super Bowls it names ("Super Bowls II, XI and XV" names
// three) and its rare name words. Years do not: the same year holds too many stories.
std::set<std::string> Subjects(const BankWords& bank, const std::vector<std::string>& stem) {
  std::set<std::string> subjects;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    const std::string& w = stem[i];
    if ((w == "Bowl" || w == "Bowls") && i > 0 && stem[i - 1] == "Super") {
      for (std::size_t k = i + 1; k < stem.size() && (IsBowlNumber(stem[k]) || stem[k] == "and");
           ++k) {
        if (stem[k] != "and") subjects.insert("Super Bowl " + stem[k]);
      }
    } else if (IsNameWord(bank, w)) {
      const auto it = bank.questions_with.find(w);
      if (it != bank.questions_with.end() && it->second <= kSubjectQuestions) subjects.insert(w);
    }
  }
  return subjects;
}

std::string Place(const ParsedQuestion& q, std::size_t number, const std::string& file) {
  if (q.line == 0) return (q.file.empty() ? file : q.file) + " question " + std::to_string(number);
  return q.file + ":" + std::to_string(q.line);
}

std::string Excerpt(const std::string& text) {
  constexpr std::size_t kLength = 48;
  std::string shown = text.size() <= kLength ? text : text.substr(0, kLength - 3) + "...";
  return pc::Cp437ToUtf8(shown);
}

Problem At(const ParsedQuestion& q, std::size_t number, int line, const std::string& file,
           std::string message) {
  Problem p{q.file.empty() ? file : q.file, line, {}};
  p.message = q.line == 0 ? "question " + std::to_string(number) + ": " + message : message;
  return p;
}

}  // namespace

TeamTable ParseTeamTable(std::string_view text, const std::string& file,
                         std::vector<Problem>& errors) {
  TeamTable table;
  struct Member {
    int line;
    std::string name;
    std::vector<std::string> teams;
  };
  std::vector<Member> members;
  std::map<std::string, std::size_t> team_index;  // normalised team name -> index
  auto cp437 = [&](int line, std::string_view utf8) -> std::optional<std::string> {
    auto bytes = pc::Utf8ToCp437(utf8);
    if (!bytes) {
      errors.push_back({file, line,
                        "\"" + std::string(utf8.substr(0, 40)) +
                            "\" holds a character code page 437 does not have"});
    }
    return bytes;
  };
  auto split = [](std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t at = 0;
    while (at <= list.size()) {
      const std::size_t comma = std::min(list.find(',', at), list.size());
      const std::string_view item = Trim(list.substr(at, comma - at));
      if (!item.empty()) items.push_back(item);
      at = comma + 1;
    }
    return items;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = Trim(text.substr(at, end - at));
    at = end + 1;
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const bool team = line.front() == '=';
    const std::string_view body = team ? Trim(line.substr(1)) : line;
    const std::size_t colon = body.find(':');
    const std::string_view name = Trim(body.substr(0, colon));
    const std::string_view rest = colon == std::string_view::npos ? "" : body.substr(colon + 1);
    if (name.empty() || (!team && colon == std::string_view::npos)) {
      errors.push_back({file, number,
                        team ? "expected \"= TEAM: other names\""
                             : "expected \"NAME: TEAM, TEAM\" or \"= TEAM: other names\""});
      continue;
    }
    const auto shown = cp437(number, name);
    if (!shown) continue;
    if (team) {
      TeamTable::Team t;
      t.name = *shown;
      t.aliases.push_back(*shown);
      for (const std::string_view alias : split(rest)) {
        if (auto a = cp437(number, alias)) t.aliases.push_back(std::move(*a));
      }
      if (!team_index.emplace(Normal(*shown), table.teams.size()).second) {
        errors.push_back({file, number, "the team \"" + std::string(name) + "\" is given twice"});
        continue;
      }
      table.teams.push_back(std::move(t));
      continue;
    }
    Member m{number, *shown, {}};
    bool unreadable = false;
    for (const std::string_view t : split(rest)) {
      auto s = cp437(number, t);
      if (s) m.teams.push_back(std::move(*s));
      unreadable = unreadable || !s;
    }
    if (unreadable) continue;
    if (m.teams.empty()) {
      errors.push_back({file, number, "\"" + std::string(name) + "\" names no team"});
      continue;
    }
    members.push_back(std::move(m));
  }
  std::map<std::string, int> first_line;
  for (const Member& m : members) {
    const std::string key = Normal(m.name);
    if (auto [it, fresh] = first_line.emplace(key, m.line); !fresh) {
      errors.push_back({file, m.line,
                        "\"" + pc::Cp437ToUtf8(m.name) + "\" is given twice (first at line " +
                            std::to_string(it->second) + ")"});
      continue;
    }
    std::vector<std::size_t>& teams = table.members[key];
    for (const std::string& t : m.teams) {
      const auto found = team_index.find(Normal(t));
      if (found == team_index.end()) {
        errors.push_back({file, m.line,
                          "the team \"" + pc::Cp437ToUtf8(t) +
                              "\" has no \"= " + pc::Cp437ToUtf8(t) + ":\" line"});
        continue;
      }
      teams.push_back(found->second);
    }
  }
  return table;
}

std::vector<Problem> CheckGiveAways(const std::vector<ParsedQuestion>& questions,
                                    const std::string& file) {
  std::vector<Problem> problems;
  const BankWords bank = ReadWords(questions);
  // The distinctive parts of each right answer.
  struct Answer {
    AnswerParts parts;
    std::string whole;  // the parts as text, for looking them up
    int whole_named = 0;
    int last_named = 0;
    std::set<std::string> subjects;
  };
  std::vector<Answer> answers(questions.size());
  std::size_t longest = 1;                     // in words
  std::unordered_map<std::string, int> named;  // part -> how many questions name it
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const std::size_t right = kLetters.find(questions[n].record.letter);
    if (right == std::string_view::npos) continue;
    Answer& a = answers[n];
    a.parts = DistinctiveParts(bank, bank.questions[n].answers[right]);
    if (a.parts.whole.empty()) continue;
    a.whole = Joined(a.parts.whole);
    longest = std::max(longest, a.parts.whole.size());
    named.emplace(a.whole, 0);
    if (!a.parts.last.empty()) named.emplace(a.parts.last, 0);
  }
  // Every run of words of each question looked up once: the work grows with the bank, not with
  // its square.
  auto each_run = [&](const std::vector<std::string>& words, std::size_t shorter_than,
                      const auto& take) {
    std::string run;
    for (std::size_t i = 0; i < words.size(); ++i) {
      run.clear();
      for (std::size_t k = i; k < words.size() && k - i < longest && k - i + 1 < shorter_than;
           ++k) {
        if (k > i) run += ' ';
        run += words[k];
        take(run);
      }
    }
  };
  for (const QuestionWords& q : bank.questions) {
    std::set<std::string> seen;
    auto count = [&](const std::string& run) {
      if (named.contains(run)) seen.insert(run);
    };
    each_run(q.stem, std::string::npos, count);
    for (const auto& answer : q.answers) each_run(answer, std::string::npos, count);
    for (const std::string& part : seen) ++named[part];
  }
  // Where each part is rare, the questions whose answer it is; for the others, the questions of
  // each subject (a subject that many questions name ties none of them together).
  constexpr std::size_t kSubjectLimit = 12;
  std::unordered_map<std::string, std::vector<std::size_t>> rare;
  std::map<std::string, std::vector<std::size_t>> by_subject;
  std::vector<std::set<std::string>> stem_subjects(questions.size());
  for (std::size_t n = 0; n < questions.size(); ++n) {
    stem_subjects[n] = Subjects(bank, bank.questions[n].stem);
    for (const std::string& subject : stem_subjects[n]) by_subject[subject].push_back(n);
  }
  for (auto& [subject, members] : by_subject) {
    if (members.size() <= kSubjectLimit) continue;
    for (const std::size_t n : members) stem_subjects[n].erase(subject);
    members.clear();
  }
  for (std::size_t n = 0; n < questions.size(); ++n) {
    Answer& a = answers[n];
    if (a.parts.whole.empty()) continue;
    a.whole_named = named[a.whole];
    if (a.whole_named <= kRareQuestions) rare[a.whole].push_back(n);
    if (!a.parts.last.empty()) {
      a.last_named = named[a.parts.last];
      if (a.last_named <= kRareQuestions) rare[a.parts.last].push_back(n);
    }
    a.subjects = stem_subjects[n];
    for (const std::string& w : a.parts.whole) a.subjects.erase(w);
  }

  for (std::size_t p = 0; p < questions.size(); ++p) {
    const QuestionWords& words = bank.questions[p];
    std::set<std::size_t> candidates;
    auto add_rare = [&](const std::string& run) {
      if (auto it = rare.find(run); it != rare.end()) {
        candidates.insert(it->second.begin(), it->second.end());
      }
    };
    each_run(words.stem, std::string::npos, add_rare);
    for (const auto& answer : words.answers) each_run(answer, answer.size(), add_rare);
    for (const std::string& subject : stem_subjects[p]) {
      const auto& members = by_subject[subject];
      candidates.insert(members.begin(), members.end());
    }
    for (const std::size_t q : candidates) {
      const Answer& a = answers[q];
      if (q == p || a.parts.whole.empty()) continue;
      const std::size_t right = kLetters.find(questions[q].record.letter);
      const std::string& answer_normal = bank.questions[q].answer_normal[right];
      // A name that is all but the answer's own gives it away wherever it stands; a more common
      // one only where this question is about the same subject (the same Super Bowl, the same
      // rare name).
      const bool same_subject =
          std::any_of(a.subjects.begin(), a.subjects.end(),
                      [&](const std::string& s) { return stem_subjects[p].contains(s); });
      const bool whole_counts = a.whole_named <= kRareQuestions || same_subject;
      const bool last_counts = a.last_named <= kRareQuestions || same_subject;
      int line = 0;
      std::string where;
      std::string shown;
      // The stem may name the whole answer or its last name word; another answer gives it away
      // by holding the whole answer in a longer text ("Invesco" in "Invesco Field").
      if (whole_counts && Contains(words.stem, a.parts.whole)) {
        shown = a.whole;
      } else if (last_counts && !a.parts.last.empty() && Contains(words.stem, {a.parts.last})) {
        shown = a.parts.last;
      }
      if (!shown.empty()) {
        line = questions[p].question_line;
        where = "the question";
      } else if (whole_counts) {
        for (std::size_t k = 0; k < 4 && shown.empty(); ++k) {
          if (words.answer_normal[k] == answer_normal) continue;
          if (words.answers[k].size() > a.parts.whole.size() &&
              Contains(words.answers[k], a.parts.whole)) {
            shown = a.whole;
            line = questions[p].answer_lines[k];
            where = std::string("answer ") + kLetters[k];
          }
        }
      }
      if (shown.empty()) continue;
      problems.push_back(At(questions[p], p + 1, line, file,
                            where + " names \"" + pc::Cp437ToUtf8(shown) +
                                "\", the right answer of " + Place(questions[q], q + 1, file) +
                                " (\"" + Excerpt(bank.questions[q].stem_text) +
                                "\"); reword one of them"));
    }
  }
  return problems;
}

std::vector<Problem> CheckTeamStems(const std::vector<ParsedQuestion>& questions,
                                    const TeamTable& table, const std::string& file) {
  std::vector<Problem> problems;
  // Each team's names as words, and each name's teams as the answers give it. An answer that is
  // the team's own name belongs to it; its other names do not (the Boston Patriots were the New
  // England Patriots, but "Boston Patriots" offered for another team's former name is not it).
  std::vector<std::vector<std::vector<std::string>>> team_words(table.teams.size());
  std::map<std::string, std::vector<std::size_t>> belongs = table.members;
  for (std::size_t t = 0; t < table.teams.size(); ++t) {
    for (const std::string& alias : table.teams[t].aliases) team_words[t].push_back(Words(alias));
    std::vector<std::size_t>& teams = belongs[Normal(table.teams[t].name)];
    if (std::find(teams.begin(), teams.end(), t) == teams.end()) teams.push_back(t);
  }
  for (std::size_t n = 0; n < questions.size(); ++n) {
    const ParsedQuestion& q = questions[n];
    const std::size_t right = kLetters.find(q.record.letter);
    if (right == std::string_view::npos) continue;
    const std::vector<std::string> stem = Words(StemText(q.record));
    for (std::size_t t = 0; t < table.teams.size(); ++t) {
      const auto alias = std::find_if(team_words[t].begin(), team_words[t].end(),
                                      [&](const auto& words) { return Contains(stem, words); });
      if (alias == team_words[t].end()) continue;
      int playing = 0;
      bool right_plays = false;
      for (std::size_t a = 0; a < 4; ++a) {
        const auto it = belongs.find(Normal(q.record.answers[a]));
        if (it == belongs.end()) continue;
        if (std::find(it->second.begin(), it->second.end(), t) == it->second.end()) continue;
        ++playing;
        right_plays = right_plays || a == right;
      }
      if (playing != 1 || !right_plays) continue;
      problems.push_back(At(q, n + 1, q.question_line, file,
                            "the question names \"" + pc::Cp437ToUtf8(Joined(*alias)) +
                                "\", and only the right answer, \"" +
                                pc::Cp437ToUtf8(std::string(Trim(q.record.answers[right]))) +
                                "\", belongs to the " + pc::Cp437ToUtf8(table.teams[t].name) +
                                " in the team table"));
      break;
    }
  }
  return problems;
}

}  // namespace tools::bank
