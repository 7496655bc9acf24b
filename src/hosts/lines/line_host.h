// The PC told as lines of plain text: what the narrator says of the screen, one line at a time,
// on standard output (UTF-8, no cursor addressing, no colour; a prompt comes after a blank line,
// marked "> "), with the keys read from the terminal one at a time as the terminal host reads
// them (F-keys, Alt, a lone Esc). It is what a screen reader or a braille display reads best, and
// it also serves a pipe, a log or a script. Sound as in the terminal host. Every wait sleeps in
// one ppoll to its deadline, and pauses in which nothing new is told or heard end at once, the PC
// clock running ahead until the next look at the keyboard, a line told or the end.
//
//   hosts::LineHost host;                   // takes the terminal's input, if it is one
//   pc::Machine machine(host, pc::Dos(...));
//   host.Attach(machine);
//   try { ... } catch (const pc::RunEnd& e) { host.Restore(); ... return e.status; }
//
// SIGINT, SIGTERM and SIGHUP end the run through the next wait (pc::RunEnd{128 + signal}).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"

namespace hosts {

struct LineHostError {
  std::string message;
};

class LineHost : public pc::Host {
 public:
  struct Options {
    int input_fd = STDIN_FILENO;
    int output_fd = STDOUT_FILENO;
  };

  LineHost();
  explicit LineHost(const Options& options);
  ~LineHost() override;
  LineHost(const LineHost&) = delete;
  LineHost& operator=(const LineHost&) = delete;

  // Connects the machine: the speaker to the sound output QUILLMAR_AUDIO asks for, and the
  // narrator to its screen.
  void Attach(pc::Machine& machine);
  // Tells what the screen shows last (a screen left standing, such as an error box, whole) and
  // gives the terminal's input modes back. Idempotent; the destructor calls it too.
  void Restore();

  // How often a wait woke from its sleep; a measure of idleness for tests.
  std::size_t wakeups() const;

  // pc::Host
  pc::Nanos Now() override;
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  void CatchUp(pc::Machine& machine) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hosts
