// The screen told as text, for players who cannot see it: from video memory, the prompt the program
// waits at and the keys it took, the narrator says what a sighted player would read, once, in
// reading order. It knows the playing field's map (where prompts, answers, question, names and
// scores stand) and leaves out decoration: frames, the field's lines, the spinner's column, the
// countdown bar's cells (it says the time left instead). A line is said again only when it was
// drawn again. Hosts call Look at every wait and hand the lines on: the line host prints them, the
// page puts them in a live region, the window speaks them.
//
//   hosts::Narrator narrator;
//   for (const hosts::ToldLine& line : narrator.Look(machine)) Say(line.text);
//   ... at the end of the run: narrator.Finish(machine)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace hosts {

// What a told line is to a host that sets some apart: a prompt the game now waits at, or news to
// be said at once (a right or a wrong answer, the time up).
enum class LineKind : std::uint8_t { kText, kPrompt, kAlert };

struct ToldLine {
  std::string text;  // UTF-8, printable characters only
  LineKind kind = LineKind::kText;
  bool operator==(const ToldLine&) const = default;
};

class Narrator {
 public:
  Narrator();

  // What is new on the screen since the last look, in reading order.
  std::vector<ToldLine> Look(const pc::Machine& machine);
  // The run has ended: a screen left standing (an error box) is told whole.
  std::vector<ToldLine> Finish(const pc::Machine& machine);
  // The current screen in a line, for a label ("Title screen", "Question for JO", ...).
  std::string Label(const pc::Machine& machine) const;

 private:
  enum class Context : std::uint8_t { kNone, kTitle, kField, kFarewell };
  // The boxes that come over the playing field; each hides the zones it covers while it stands.
  enum Overlay : std::uint8_t { kHelp, kWinner, kExit, kHighScores, kOverlays };
  struct Rect {
    int top, left, bottom, right;
  };

  void LookAtTitle(const pc::Machine& machine, std::vector<ToldLine>& out);
  void LookAtFarewell(const pc::Machine& machine, std::vector<ToldLine>& out);
  void LookAtField(const pc::Machine& machine, std::vector<ToldLine>& out);
  void LookAtOverlays(const pc::Machine& machine, std::vector<ToldLine>& out);
  void FollowTurn(const pc::Machine& machine, std::vector<ToldLine>& out,
                  std::vector<ToldLine>& late);
  void TellZones(const pc::Machine& machine, std::vector<ToldLine>& out);
  void TellNames(const pc::Machine& machine, std::vector<ToldLine>& out);
  // Tells `text` as the newest value of `slot` when it differs from the last one seen there.
  void Tell(std::string& slot, const std::string& text, LineKind kind, std::vector<ToldLine>& out);
  bool Covered(int top, int bottom, int left, int right) const;
  std::array<int, 4> ScoresShown(const pc::Machine& machine) const;
  std::array<std::string, 4> NamesShown(const pc::Machine& machine) const;

  Context context_ = Context::kNone;
  // What was last seen in each place told: rows of whole-screen contexts, the field's zones.
  std::array<std::string, 26> rows_{};
  std::array<std::string, 4> answers_{};
  std::string message_, name_field_, question_, names_, info_, round_, hints_, pace_, sound_,
      notice_;
  std::array<bool, kOverlays> shown_{};
  std::array<Rect, kOverlays> overlay_rect_{};
  std::array<std::vector<std::string>, kOverlays> overlay_lines_{};

  // The turn being played: from the question on the screen to the scores after it.
  bool question_open_ = false;
  bool countdown_seen_ = false;
  bool correct_seen_ = false;
  bool awaiting_scores_ = false;
  int time_told_ = 0;  // 0, or the countdown marks said (1 to 3)
  std::uint64_t taken_at_question_ = 0;
  std::array<int, 4> scores_before_{};
  std::string current_name_;
  bool relaxed_ = false;
};

}  // namespace hosts
