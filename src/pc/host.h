// What a host does for the emulated PC: it keeps the time, shows video memory, brings in keys and
// runs other programs. The terminal host does this for real; the headless host on a virtual clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/clock.h"

namespace pc {

struct Machine;

class Host {
 public:
  virtual ~Host() = default;

  virtual Nanos Now() = 0;
  // Every wait of the program comes here. Show the screen, move keys that have arrived into the
  // keyboard, and return at `deadline` or, when `wake_on_key`, as soon as a key is waiting. A
  // deadline already past returns after one look at the input.
  virtual void Wait(Machine& machine, Nanos deadline, bool wake_on_key) = 0;
  // Runs a program (argv[0] looked up on PATH, no shell) with the screen handed over to it, and
  // returns its exit status, or -1 when it could not be started.
  virtual int RunProgram(Machine& machine, const std::vector<std::string>& argv) = 0;
  // The program is about to write a file, which the world can tell: a host that let the program
  // run ahead of its clock sleeps until the clock gets to the program's time first.
  virtual void CatchUp(Machine& machine) { (void)machine; }
  // The time of day in nanoseconds since 1970 (the system clock); a replay gives the recorded one.
  virtual std::uint64_t TimeOfDay() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  }
};

}  // namespace pc
