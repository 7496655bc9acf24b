// The exit statuses of every program of the game, in one table: the game, its tools and the
// test drivers all end with one of these.
#pragma once

namespace pc {

// An orderly end: the farewell screen, a tool that did its work, --help and --version.
inline constexpr int kExitOk = 0;
// A run or a tool ended by a failure it reports: a data file that cannot be read or written, a
// terminal that cannot be used, input a tool refuses.
inline constexpr int kExitFailure = 1;
// A file error of the game (the same status as any other reported failure).
inline constexpr int kFileErrorStatus = kExitFailure;
// A tool given a command line it does not understand.
inline constexpr int kExitUsage = 2;
// A program the game starts that could not be run at all, as a shell reports it.
inline constexpr int kExitCannotRun = 127;
// A run ended by a signal (hang-up, interrupt, termination): 128 plus its number, as a shell
// reports a program killed by it.
inline constexpr int kExitSignalBase = 128;
constexpr int ExitForSignal(int signal) {
  return kExitSignalBase + signal;
}

}  // namespace pc
