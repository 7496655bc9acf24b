// Private to the window host: outside hosts/window only the window's own tests include it (the
// public face is window_host.h). The window host's state, shared by its files: life
// (window_life.cpp), input (window_input.cpp), presenting (window_present.cpp) and waiting
// (window_wait.cpp).
#pragma once

#include <SDL.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hosts/common/bios_keys.h"
#include "hosts/common/blink_clock.h"
#include "hosts/common/deadline_wait.h"
#include "hosts/common/frame_pacing.h"  // kRefreshPeriod: no more pictures than the VGA shows
#include "hosts/common/narrator.h"
#include "hosts/common/run_ahead.h"
#include "hosts/vga/font.h"
#include "hosts/window/picture_fit.h"
#include "hosts/window/sdl_library.h"
#include "hosts/window/speech_output.h"
#include "hosts/window/window_host.h"
#if QUILLMAR_HAVE_AUDIO
#include "hosts/audio/speaker_output.h"
#endif

namespace hosts {

struct PadWatch;  // window_pad.cpp

struct WindowHost::Impl {
  // PC time, and the program's time ahead of it through pauses in which nothing shows.
  StoppableClock clock;
  RunAhead ahead{clock};
  std::unique_ptr<SdlLibrary> sdl;
  void* x11 = nullptr;  // Xlib, held while SDL may talk to an X display (window_life.cpp)
  bool open = false;
  SDL_Window* window = nullptr;
  // The window's own pixels (SDL's window surface), drawn here and sent to the display in the
  // rectangles that changed.
  SDL_Surface* surface = nullptr;
  int surface_width = 0;
  int surface_height = 0;
  Uint32 mapped[16] = {};  // the sixteen colours as the surface's pixels
  vga::Font font;

  // What the window shows now.
  bool shown_once = false;
  pc::ScreenImage shown_page{};
  pc::Cursor shown_cursor;
  BlinkPhase shown_phase;
  bool redraw = true;    // the window lost its picture (shown, resized, full screen)
  bool pending = false;  // a change waits for the next refresh
  pc::Nanos last_present = -kRefreshPeriod;
  std::vector<std::uint8_t> picture;  // the renderer's 720 x 400 colour numbers
  std::vector<int> source_x;          // the picture's column for each of the window's
  std::vector<SDL_Rect> updates;      // what a present sends to the display
  std::size_t wakeups = 0;
  std::size_t presents = 0;
  WindowObserver* observer = nullptr;  // a test's or a benchmark's

  // Keys.
  CapsLockFollower caps;
  bool text_taken = false;  // the key just pressed made its character: its text event is dropped
  int quit_status = 0;      // the window was closed: the run ends with this
  // The quitting signals (SIGINT, SIGTERM, SIGHUP), taken by a thread of their own.
  std::atomic<int> quit_signal{0};
  std::atomic<bool> closing{false};
  std::thread signal_watcher;
  sigset_t saved_mask{};
  bool signals_blocked = false;

#if QUILLMAR_HAVE_AUDIO
  std::unique_ptr<SpeakerOutput> audio;
#endif

  pc::Machine* machine = nullptr;  // the one attached

  // The screen told as speech (QUILLMAR_SPEECH=on), where speech-dispatcher is there.
  Narrator narrator;
  std::unique_ptr<SpeechOutput> speech;

  pc::Nanos Now() const {
    return ahead.Now();
  }

  // window_life.cpp
  void Open();
  void Close();
  // A run that ends on a screen the PC leaves standing (an error box) keeps it in the window until
  // the player presses a key or closes the window.
  void HoldStandingScreen();

  // window_icon.cpp
  void SetIcon();
  // Throws pc::RunEnd when the window was closed or a quitting signal came.
  void CheckQuit();
  void WatchQuitSignals();
  void StopWatchingQuitSignals();

  // window_input.cpp
  void Handle(pc::Machine& machine, const SDL_Event& event);
  void PumpEvents(pc::Machine& machine);
  // The events SDL has queued already, without asking the display for more.
  void TakeEvents(pc::Machine& machine);

  // window_wait.cpp
  // Whether a pause to `deadline` may end at once, the program running ahead of the clock.
  bool MayRunAhead(const pc::Machine& machine, pc::Nanos deadline);
  // Sleeps, with events handled and nothing presented, until the clock gets to the program's time.
  void CatchUp(pc::Machine& machine, RunAhead::Tell why);

  // window_pad.cpp: SDL's game controllers, whose buttons are keys by the prompt, and the
  // watcher that tells when to look for one.
  bool pads_open = false;
  std::vector<SDL_GameController*> pads;
  std::unique_ptr<PadWatch, void (*)(PadWatch*)> pad_watch{nullptr, nullptr};
  void OpenPads();
  void ClosePads();
  // While a pad is open: when a wait should let SDL read it next (pc::kForever: never), and the
  // reading, whose buttons come as events.
  pc::Nanos NextPadLook(pc::Nanos now) const;
  void LookAtPads();
  // Takes a controller's event (a pad added or gone, a button pressed); false for other events.
  bool HandlePad(pc::Machine& machine, const SDL_Event& event);

  // window_present.cpp
  // Shows the screen if it changed; during a brief wait not sooner than a refresh after the last.
  void Present(const pc::Machine& machine, bool brief);
  // Whether Present would draw: video memory, the cursor or a visible blink phase changed.
  bool PictureChanged(const pc::Machine& machine) const;
  // When the blink phase next matters for what is on the screen (pc::kForever: never).
  pc::Nanos NextBlink(const pc::Machine& machine, pc::Nanos now) const;
};

}  // namespace hosts
