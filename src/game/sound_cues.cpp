// Every sound of the game goes through these cues, so that the sound mode is decided in one place.
// The silent modes wait where the sound would have played, so that a game keeps the same pace
// whether the speaker is on or not.
#include "game/sound_cues.h"

#include <array>
#include <string>
#include <string_view>

#include "console/trivhelp.h"
#include "game/main_sequence.h"

namespace game {
namespace {

constexpr std::string_view kFullSound = "Y";
constexpr std::string_view kSomeSound = "O";
constexpr std::string_view kSilent = "";

constexpr int kHelpSound = 1;

// The correct-answer tune: each string is played to its end before the next starts.
constexpr std::array<std::string_view, 7> kCorrectTune = {
    "O3 L12 A", "O3 L12 A", "O3 L5 A", "O3 L8 A", "O3 L8 G", "O3 L8 G", "O3 L8 G",
};

// Beeps and clicks sound in both the full and the reduced mode.
bool Clicks(const GameState& g) {
  return g.sound_mode == kFullSound || g.sound_mode == kSomeSound;
}

}  // namespace

void WriteSoundStatus(GameState& g, bool on) {
#if QUILLMAR_SILENT_BUILD
  // A build without a sound output still asks for sound and keeps the mode, but the status field
  // says that nothing will be heard.
  static_cast<void>(on);
  g.con.PrintAt("No sound ", 25, 71, 15);
#else
  g.con.PrintAt(on ? "Sound ON " : "Sound OFF", 25, 71, 15);
#endif
}

void PromptBeep(GameState& g) {
  if (Clicks(g)) g.con.Tone(400, 2);
}

void SpinTick(GameState& g) {
  if (Clicks(g)) {
    g.con.Tone(200, 1);
  } else {
    g.con.PauseTicks(1);
  }
}

void CorrectTune(GameState& g) {
  if (g.sound_mode == kFullSound) {
    for (std::string_view part : kCorrectTune) g.con.PlayMusic(part);
    return;
  }
  // The reduced mode keeps only a beep of the tune; both quieter modes pause for about a second,
  // roughly as long as the tune lasts.
  if (g.sound_mode == kSomeSound) g.con.Tone(400, 2);
  g.con.PauseTicks(18);
}

void WrongBuzz(GameState& g) {
  if (g.sound_mode == kFullSound) g.con.SoundEffect(1);
}

void ToggleSound(GameState& g) {
  // The reduced mode was chosen on the command line and stays for the whole run.
  if (g.sound_mode == kFullSound) {
    g.sound_mode = kSilent;
    WriteSoundStatus(g, false);
  } else if (g.sound_mode == kSilent) {
    g.sound_mode = kFullSound;
    WriteSoundStatus(g, true);
  }
}

void AskSound(GameState& g) {
  console::Console& con = g.con;
  if (g.sound_mode == kFullSound) {
    con.MoveCursor(3, 20);
    con.SetColour(15, 0);
    con.PrintText("Do you want the sound on (Y/N)?");
    const console::PromptScope prompt(con, pc::Prompt::kSoundQuestion, kHelpSound);
    for (bool asking = true; asking;) {
      PromptBeep(g);
      const std::int16_t key = con.WaitKey();
      switch (key) {
        case console::kKeyEsc:
          QuitToFarewell(g);
        case 'Y':
        case 'y':
          g.sound_mode = kFullSound;
          asking = false;
          break;
        case 'N':
        case 'n':
          g.sound_mode = kSilent;
          asking = false;
          break;
        case console::kKeyF1:
          // The help page puts the screen back, question included.
          console::ShowHelp(con, kHelpSound);
          break;
        default:
          break;
      }
    }
  }
  // The reduced mode leaves the field as start-up wrote it.
  if (g.sound_mode == kFullSound) WriteSoundStatus(g, true);
  if (g.sound_mode == kSilent) WriteSoundStatus(g, false);
  con.PrintAt(std::string(39, ' '), 3, 19, 0);
}

}  // namespace game
