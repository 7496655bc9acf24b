#include "hosts/common/narrator.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "pc/cp437.h"

namespace hosts {
namespace {

// The playing field's map.
constexpr int kMessageRow = 3;
constexpr int kZoneLeft = 19;
constexpr int kZoneRight = 58;
constexpr int kFirstAnswerRow = 7;
constexpr int kFirstQuestionRow = 14;
constexpr int kNameRow = 20;
constexpr int kScoreRow = 21;
constexpr int kInfoRow = 24;
constexpr int kStatusRow = 25;
constexpr int kBarColumn = 10;
constexpr int kBarTop = 3;
constexpr int kBarBottom = 22;
constexpr int kBarCells = kBarBottom - kBarTop + 1;
constexpr int kNameFieldColumn = 32;  // the line editor's field on the message row
constexpr int kNameFieldWidth = 8;
constexpr std::array<int, 4> kScoreColumns = {19, 29, 39, 49};
constexpr std::uint8_t kFullCell = 219;
constexpr std::uint8_t kElapsedCell = 178;

// Cells that only draw: frames and lines, shades and blocks, dots, the PC's glyphs for control
// codes, and the blank-looking bytes.
bool Decoration(std::uint8_t c) {
  return c < 32 || c == 127 || (c >= 176 && c <= 223) || c == 249 || c == 250 || c == 254 ||
         c == 255;
}

std::string Cells(const pc::VideoMemory& video, int row, int from, int to) {
  std::string out;
  for (int column = from; column <= to; ++column) {
    const std::uint8_t c = video.Char(row, column);
    if (Decoration(c)) {
      out += ' ';
    } else {
      pc::AppendUtf8(out, pc::Cp437ToUnicode(c));
    }
  }
  return out;
}

// Without the blanks at the ends; inner runs of blanks become one, except where a text's own
// spacing is kept (the help pages put two blanks after a full stop).
std::string Tidy(std::string_view text, bool keep_spacing = false) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (keep_spacing) return std::string(text);
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// Letters set apart for looks ("F O O T B A L L") read as the word they spell.
std::string Unspaced(std::string_view text) {
  struct Word {
    std::string text;
    std::size_t gap;  // blanks before it
  };
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t gap = 0;
    while (i < text.size() && text[i] == ' ') ++gap, ++i;
    if (i == text.size()) break;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    words.push_back({std::string(text.substr(i, end - i)), gap});
    i = end;
  }
  std::string out;
  for (std::size_t w = 0; w < words.size();) {
    std::size_t run = w + 1;
    if (words[w].text.size() == 1) {
      while (run < words.size() && words[run].text.size() == 1 && words[run].gap == 1) ++run;
    }
    if (!out.empty()) out += ' ';
    if (run - w >= 3) {
      for (std::size_t k = w; k < run; ++k) out += words[k].text;
      w = run;
    } else {
      out += words[w].text;
      ++w;
    }
  }
  return out;
}

bool HasWord(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (std::isalpha(static_cast<unsigned char>(text[i])) &&
        std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      return true;
    }
  }
  return false;
}

bool IsAnswerLetter(std::uint8_t c) {
  return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
}

// A score as the score row writes it: "1,450".
std::string Grouped(int value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool IsCorner(const pc::VideoMemory& video, int top, int left, int bottom, int right) {
  return video.Char(top, left) == 201 && video.Char(top, right) == 187 &&
         video.Char(bottom, left) == 200 && video.Char(bottom, right) == 188;
}

}  // namespace

Narrator::Narrator() {
  overlay_rect_[kWinner] = {10, 25, 16, 55};
  overlay_rect_[kExit] = {19, 25, 23, 55};
  overlay_rect_[kHighScores] = {1, 28, 7, 52};
  overlay_rect_[kHelp] = {1, 1, 1, 80};
}

void Narrator::Tell(std::string& slot, const std::string& text, LineKind kind,
                    std::vector<ToldLine>& out) {
  if (text == slot) return;
  slot = text;
  if (!text.empty()) out.push_back({text, kind});
}

bool Narrator::Covered(int top, int bottom, int left, int right) const {
  for (int o = 0; o < kOverlays; ++o) {
    if (!shown_[static_cast<std::size_t>(o)]) continue;
    const Rect& r = overlay_rect_[static_cast<std::size_t>(o)];
    if (top <= r.bottom && bottom >= r.top && left <= r.right && right >= r.left) return true;
  }
  return false;
}

std::array<int, 4> Narrator::ScoresShown(const pc::Machine& machine) const {
  std::array<int, 4> scores{};
  for (std::size_t p = 0; p < scores.size(); ++p) {
    int value = 0;
    for (int column = kScoreColumns[p]; column < kScoreColumns[p] + 6; ++column) {
      const std::uint8_t c = machine.video.Char(kScoreRow, column);
      if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
    }
    scores[p] = value;
  }
  return scores;
}

std::array<std::string, 4> Narrator::NamesShown(const pc::Machine& machine) const {
  std::array<std::string, 4> names;
  for (std::size_t p = 0; p < names.size(); ++p) {
    const int centre = 23 + 10 * static_cast<int>(p);  // names are centred on 23, 33, 43, 53
    names[p] = Tidy(Cells(machine.video, kNameRow, centre - 4, centre + 4), true);
  }
  return names;
}

std::vector<ToldLine> Narrator::Look(const pc::Machine& machine) {
  std::vector<ToldLine> out;
  std::vector<ToldLine> over;
  switch (machine.prompt) {
    case pc::Prompt::kTitle:
      if (context_ != Context::kTitle) {
        context_ = Context::kTitle;
        rows_ = {};
        out.push_back({"QUILLMAR", LineKind::kText});  // the logo is a picture of the name
      }
      break;
    case pc::Prompt::kFarewell:
      if (context_ != Context::kFarewell) {
        context_ = Context::kFarewell;
        rows_ = {};
      }
      break;
    case pc::Prompt::kHelpPage:
      break;  // over whatever screen is up
    case pc::Prompt::kNone:
      // Nothing is on the screen before the title; after it, the game plays on the field.
      if (context_ == Context::kTitle) context_ = Context::kField;
      break;
    default:
      context_ = Context::kField;
      break;
  }
  if (context_ == Context::kNone) return out;

  LookAtOverlays(machine, over);  // the boxes on top are told after what changed beneath them
  switch (context_) {
    case Context::kTitle:
      LookAtTitle(machine, out);
      break;
    case Context::kFarewell:
      LookAtFarewell(machine, out);
      break;
    case Context::kField:
      LookAtField(machine, out);
      break;
    case Context::kNone:
      break;
  }
  out.insert(out.end(), over.begin(), over.end());

  // The prompt is said last, just before the program waits for a key; where no line of the
  // message row asks, the last line told is the prompt.
  if (machine.prompt == pc::Prompt::kNone || machine.prompt == pc::Prompt::kAnswer ||
      machine.prompt == pc::Prompt::kPlayerName) {
    return out;  // in the name editor the prompt stands before the name typed
  }
  std::stable_partition(out.begin(), out.end(),
                        [](const ToldLine& l) { return l.kind != LineKind::kPrompt; });
  if (!out.empty() && out.back().kind == LineKind::kText) out.back().kind = LineKind::kPrompt;
  return out;
}

void Narrator::LookAtOverlays(const pc::Machine& machine, std::vector<ToldLine>& out) {
  const pc::VideoMemory& video = machine.video;
  std::array<bool, kOverlays> now{};
  std::array<std::vector<std::string>, kOverlays> lines;

  if (machine.prompt == pc::Prompt::kHelpPage) {
    int bottom = 3;
    while (bottom < pc::kRows && video.Char(bottom, 1) != 192) ++bottom;
    now[kHelp] = true;
    overlay_rect_[kHelp] = {1, 1, bottom, 80};
    for (int row = 1; row <= bottom; ++row) {
      lines[kHelp].push_back(Tidy(Cells(video, row, 2, 79), true));
    }
  }
  if (IsCorner(video, 10, 25, 16, 55)) {
    now[kWinner] = true;
    for (int row = 11; row <= 15; ++row) lines[kWinner].push_back(Tidy(Cells(video, row, 26, 54)));
  }
  if (IsCorner(video, 19, 25, 23, 55)) {
    now[kExit] = true;
    for (int row = 20; row <= 22; ++row) lines[kExit].push_back(Tidy(Cells(video, row, 26, 54)));
  }
  if (IsCorner(video, 1, 28, 7, 52)) {
    now[kHighScores] = true;
    lines[kHighScores].push_back(Tidy(Cells(video, 1, 29, 51)));
    // The entries by their places, which the box shows by order alone: two equal entries are
    // two lines.
    for (int row = 2; row <= 6; ++row) {
      const std::string entry = Tidy(Cells(video, row, 29, 51));
      lines[kHighScores].push_back(entry.empty() ? "" : std::to_string(row - 1) + ". " + entry);
    }
  }

  for (std::size_t o = 0; o < kOverlays; ++o) {
    if (!now[o]) {
      if (shown_[o]) {
        // The box is gone: what it covered is on the screen again and is told again.
        shown_[o] = false;
        overlay_lines_[o].clear();
        const Rect& r = overlay_rect_[o];
        for (int row = r.top; row <= r.bottom; ++row) rows_[static_cast<std::size_t>(row)].clear();
        if (r.top <= kMessageRow && r.bottom >= kMessageRow) message_.clear(), name_field_.clear();
        for (int i = 0; i < 4; ++i) {
          const int row = kFirstAnswerRow + i;
          if (r.top <= row && r.bottom >= row) answers_[static_cast<std::size_t>(i)].clear();
        }
        if (r.top <= kFirstQuestionRow + 2 && r.bottom >= kFirstQuestionRow) question_.clear();
        if (r.top <= kNameRow && r.bottom >= kNameRow) names_.clear();
      }
      continue;
    }
    shown_[o] = true;
    overlay_lines_[o].resize(lines[o].size());
    for (std::size_t i = 0; i < lines[o].size(); ++i) {
      Tell(overlay_lines_[o][i], lines[o][i], LineKind::kText, out);
    }
  }
}

void Narrator::LookAtTitle(const pc::Machine& machine, std::vector<ToldLine>& out) {
  for (int row = 1; row <= pc::kRows; ++row) {
    if (Covered(row, row, 1, 80)) continue;
    std::string text = Tidy(Unspaced(Tidy(Cells(machine.video, row, 1, 80), true)));
    if (!HasWord(text)) text.clear();
    Tell(rows_[static_cast<std::size_t>(row)], text, LineKind::kText, out);
  }
}

void Narrator::LookAtFarewell(const pc::Machine& machine, std::vector<ToldLine>& out) {
  for (int row = 1; row <= pc::kRows; ++row) {
    if (Covered(row, row, 1, 80)) continue;
    Tell(rows_[static_cast<std::size_t>(row)], Tidy(Cells(machine.video, row, 1, 80)),
         LineKind::kText, out);
  }
}

void Narrator::LookAtField(const pc::Machine& machine, std::vector<ToldLine>& out) {
  const pc::VideoMemory& video = machine.video;
  // The pace shows on the status row; the countdown's seconds follow it.
  if (!Covered(kStatusRow, kStatusRow, 59, 69)) {
    relaxed_ = Tidy(Cells(video, kStatusRow, 59, 69)) == "Relaxed";
  }
  // The turn's news (a result, the scores) comes first; the countdown after the question.
  std::vector<ToldLine> late;
  FollowTurn(machine, out, late);
  TellZones(machine, out);
  out.insert(out.end(), late.begin(), late.end());
}

void Narrator::FollowTurn(const pc::Machine& machine, std::vector<ToldLine>& out,
                          std::vector<ToldLine>& late) {
  const pc::VideoMemory& video = machine.video;
  int full = 0;
  int elapsed = 0;
  for (int row = kBarTop; row <= kBarBottom; ++row) {
    full += video.Char(row, kBarColumn) == kFullCell;
    elapsed += video.Char(row, kBarColumn) == kElapsedCell;
  }
  const bool bar = full + elapsed == kBarCells;
  const std::uint64_t taken = machine.keyboard.Taken();

  std::string question;
  if (!Covered(kFirstQuestionRow, kFirstQuestionRow + 2, kZoneLeft, kZoneRight)) {
    for (int i = 0; i < 3; ++i) {
      question += Cells(video, kFirstQuestionRow + i, kZoneLeft, kZoneRight) + " ";
    }
    question = Tidy(question);
  }
  // A question comes with its answers above it; the answer screen after F5 shows it alone.
  if (!question_open_ && !question.empty() && question != question_ &&
      Cells(video, kFirstAnswerRow, 20, 22) == "A. ") {
    question_open_ = true;
    countdown_seen_ = false;
    correct_seen_ = false;
    awaiting_scores_ = false;
    time_told_ = 0;
    taken_at_question_ = taken;
    scores_before_ = ScoresShown(machine);
  }

  if (question_open_) {
    if (bar) {
      if (!countdown_seen_) {
        countdown_seen_ = true;
        late.push_back(
            {std::string("Answer A, B, C or D: ") + (relaxed_ ? "40" : "20") + " seconds.",
             LineKind::kPrompt});
      }
      const int mark = elapsed >= 15 ? 3 : elapsed >= 10 ? 2 : elapsed >= 5 ? 1 : 0;
      if (mark > time_told_) {
        time_told_ = mark;
        late.push_back({std::to_string((20 - 5 * mark) * (relaxed_ ? 2 : 1)) + " seconds left.",
                        LineKind::kText});
      }
    }
    const bool took = taken > taken_at_question_;
    if (Tidy(Cells(video, kMessageRow, kZoneLeft, kZoneRight)) == "CORRECT") correct_seen_ = true;
    const bool game_over = shown_[kWinner] || shown_[kExit] ||
                           machine.prompt == pc::Prompt::kPlayAgain ||
                           machine.prompt == pc::Prompt::kExit;
    if ((!bar && (countdown_seen_ || took)) || game_over) {
      question_open_ = false;
      const pc::Key last = machine.keyboard.LastTaken();
      if (correct_seen_) {
        awaiting_scores_ = true;
      } else if (took && IsAnswerLetter(last.character)) {
        const char letter = static_cast<char>(std::toupper(last.character));
        out.push_back({std::string("Wrong answer: ") + letter + ".", LineKind::kAlert});
        awaiting_scores_ = true;
      } else if (!(took && last.character == 27)) {  // Esc ends the game, with no result
        out.push_back({"Time is up.", LineKind::kAlert});
        awaiting_scores_ = true;
      }
    }
  }

  // The turn is over once the count-up has stopped: at the next prompt or the winner's box.
  const bool settled = machine.prompt != pc::Prompt::kNone || shown_[kWinner] || shown_[kExit];
  if (awaiting_scores_ && !question_open_ && settled) {
    awaiting_scores_ = false;
    const std::array<int, 4> scores = ScoresShown(machine);
    const std::array<std::string, 4> names = NamesShown(machine);
    if (correct_seen_) {
      std::string who = current_name_;
      int gained = 0;
      for (std::size_t p = 0; p < scores.size(); ++p) {
        if (scores[p] != scores_before_[p]) {
          gained = scores[p] - scores_before_[p];
          if (!names[p].empty()) who = names[p];
        }
      }
      out.push_back({who + " scores " + Grouped(gained) + " points.", LineKind::kText});
    }
    std::string line;
    int players = 0;
    for (std::size_t p = 0; p < names.size(); ++p) {
      if (names[p].empty()) continue;
      line += (players++ == 0 ? "" : ", ") + names[p] + " " + Grouped(scores[p]);
    }
    if (players > 0) {
      out.push_back({(players == 1 ? "Score: " : "Scores: ") + line + ".", LineKind::kText});
    }
  }
}

void Narrator::TellZones(const pc::Machine& machine, std::vector<ToldLine>& out) {
  const pc::VideoMemory& video = machine.video;
  if (!Covered(kMessageRow, kMessageRow, kZoneLeft, kZoneRight)) {
    if (machine.prompt == pc::Prompt::kPlayerName) {
      // The names given so far first; then the next player's prompt and the name as it is typed.
      TellNames(machine, out);
      const std::string label = Tidy(Cells(video, kMessageRow, kZoneLeft, kNameFieldColumn - 1));
      const std::string typed =
          Tidy(Cells(video, kMessageRow, kNameFieldColumn, kNameFieldColumn + kNameFieldWidth - 1),
               true);
      if (label != message_) name_field_ = typed;  // a new field starts as it is shown
      Tell(message_, label, LineKind::kPrompt, out);
      if (typed != name_field_) {
        const bool was_typed = !name_field_.empty();
        name_field_ = typed;
        if (!typed.empty() || was_typed) {
          out.push_back(
              {"Name: " + (typed.empty() ? std::string("blank") : typed), LineKind::kText});
        }
      }
    } else {
      name_field_.clear();
      const std::string text = Tidy(Cells(video, kMessageRow, kZoneLeft, kZoneRight));
      constexpr std::string_view kGreeting = ", here's your";
      if (text.starts_with("OK ") && text.find(kGreeting) != std::string::npos) {
        current_name_ = text.substr(3, text.find(kGreeting) - 3);
      }
      const bool asks =
          machine.prompt != pc::Prompt::kNone && machine.prompt != pc::Prompt::kAnswer;
      Tell(message_, text,
           text == "CORRECT" ? LineKind::kAlert
           : asks            ? LineKind::kPrompt
                             : LineKind::kText,
           out);
    }
  }
  for (int i = 0; i < 4; ++i) {
    const int row = kFirstAnswerRow + i;
    if (Covered(row, row, kZoneLeft, kZoneRight)) continue;
    Tell(answers_[static_cast<std::size_t>(i)], Tidy(Cells(video, row, kZoneLeft, kZoneRight)),
         LineKind::kText, out);
  }
  if (!Covered(kFirstQuestionRow, kFirstQuestionRow + 2, kZoneLeft, kZoneRight)) {
    std::string question;
    for (int i = 0; i < 3; ++i) {
      question += Cells(video, kFirstQuestionRow + i, kZoneLeft, kZoneRight) + " ";
    }
    Tell(question_, Tidy(question), LineKind::kText, out);
  }
  TellNames(machine, out);
  if (!Covered(kInfoRow, kInfoRow, 34, 53)) {
    Tell(info_, Tidy(Cells(video, kInfoRow, 34, 53)), LineKind::kText, out);
  }
  if (Covered(kStatusRow, kStatusRow, 1, 80)) return;
  // A notice over the whole row ("Shuffling questions", the wait for another game's save) in
  // place of the round number, the keys, the pace and the sound: told as one line.
  const std::string first = Tidy(Cells(video, kStatusRow, 1, 9));
  if (!first.empty() && !first.starts_with("Round")) {
    Tell(notice_, Tidy(Cells(video, kStatusRow, 1, 80)), LineKind::kText, out);
    return;
  }
  notice_.clear();
  Tell(round_, Tidy(Cells(video, kStatusRow, 1, 9)), LineKind::kText, out);
  Tell(hints_, Tidy(Cells(video, kStatusRow, 10, 58)), LineKind::kText, out);
  Tell(pace_, Tidy(Cells(video, kStatusRow, 59, 69)), LineKind::kText, out);
  Tell(sound_, Tidy(Cells(video, kStatusRow, 70, 80)), LineKind::kText, out);
}

void Narrator::TellNames(const pc::Machine& machine, std::vector<ToldLine>& out) {
  if (Covered(kNameRow, kNameRow, kZoneLeft, kZoneRight)) return;
  std::string line;
  int players = 0;
  for (const std::string& name : NamesShown(machine)) {
    if (name.empty()) continue;
    line += (players++ == 0 ? "" : ", ") + name;
  }
  Tell(names_, players == 0 ? "" : (players == 1 ? "Player: " : "Players: ") + line + ".",
       LineKind::kText, out);
}

std::vector<ToldLine> Narrator::Finish(const pc::Machine& machine) {
  std::vector<ToldLine> out;
  if (!machine.screen_stands) return out;
  for (int row = 1; row <= pc::kRows; ++row) {
    std::string text = Tidy(Cells(machine.video, row, 1, 80));
    if (!text.empty()) out.push_back({std::move(text), LineKind::kText});
  }
  context_ = Context::kNone;
  return out;
}

std::string Narrator::Label(const pc::Machine& machine) const {
  const pc::VideoMemory& video = machine.video;
  switch (machine.prompt) {
    case pc::Prompt::kTitle:
      return "Title screen";
    case pc::Prompt::kHelpPage:
      return Tidy(Cells(video, 1, 2, 79));
    case pc::Prompt::kSoundQuestion:
      return "Sound question";
    case pc::Prompt::kPlayerCount:
      return "Number of players";
    case pc::Prompt::kPlayerName:
      return Tidy(Cells(video, kMessageRow, kZoneLeft, kNameFieldColumn - 1)) + " name";
    case pc::Prompt::kTurn:
    case pc::Prompt::kSpinner:
      return Tidy(Cells(video, kMessageRow, kZoneLeft, kZoneRight));
    case pc::Prompt::kAnswer:
      return current_name_.empty() ? "Question" : "Question for " + current_name_;
    case pc::Prompt::kRevealOffer:
      return "Turn over: F5 for the correct answer";
    case pc::Prompt::kRevealed:
      return "The correct answer";
    case pc::Prompt::kRecord:
      return "Record number";
    case pc::Prompt::kPlayAgain:
      return "Play again?";
    case pc::Prompt::kExit:
      return "Exit?";
    case pc::Prompt::kFarewell:
      return "Farewell";
    case pc::Prompt::kNone:
      break;
  }
  return context_ == Context::kNone ? "Quillmar" : "Playing field";
}

}  // namespace hosts
