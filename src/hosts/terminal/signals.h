// Signals while the terminal host has the screen. Quit, suspend, continue and resize signals only
// set flags, and are blocked except while the host sleeps in ppoll (every wait, even a look at the
// keyboard, makes one), so they can never interrupt the game half-way through a screen; the host
// acts on them as the ppoll returns. A crash (a fault, abort, Ctrl+\) puts the terminal back with
// writes that are safe in a signal handler and then lets the signal take its course.
#pragma once

#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

namespace hosts::terminal_signals {

// Installs the handlers and blocks their signals. False when they are installed already (one
// terminal host at a time).
bool Install();
// Puts back the dispositions and the signal mask found at Install. Pending quit, suspend and resize
// signals are dropped: the host that would act on them is going away.
void Uninstall();
bool Installed();

// The mask to sleep with: the one found at Install, so that the signals come in during the sleep.
const sigset_t& SleepMask();

// The flags, each cleared as it is taken. TakeQuit gives the signal number, 0 for none.
int TakeQuit();
bool TakeSuspend();
bool TakeContinue();
bool TakeResize();

// Stops the process as SIGTSTP would have, returning once it is continued.
void StopSelf();

// Around running another program: like system(), the host ignores Ctrl+C and Ctrl+\ meanwhile,
// while Ctrl+Z stops the host and the program together as one job. Call ResetForChild in the child
// between fork and exec (it is async-signal-safe).
void BeginChild();
void EndChild();
void ResetForChild();
// Runs argv (argv[0] looked up on PATH, no shell) between BeginChild and EndChild, with stderr
// pointed back at `saved_stderr` when that is a descriptor, and waits for it: its exit status
// (128 + the signal that ended it), or -1 when it could not be started.
int RunChild(const std::vector<std::string>& argv, int saved_stderr);

// What the crash handler writes and restores.
struct CrashReset {
  int terminal_fd = -1;
  std::string sequences;  // the terminal's reset sequences, precomputed
  bool have_termios = false;
  termios saved{};        // the settings the terminal had before the host took it
  int saved_stderr = -1;  // where stderr pointed before the host hid it, or -1
};
void ArmCrashReset(const CrashReset& reset);
void DisarmCrashReset();

}  // namespace hosts::terminal_signals
