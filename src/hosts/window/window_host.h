// The PC made real in a desktop window: the VGA text mode drawn by the renderer in hosts/vga,
// keys with the keyboard's real Shift and Caps Lock, the speaker on the sound device, all through
// SDL2 (loaded when the window opens). Every wait sleeps in SDL until its deadline or an event, and
// the window is presented only when the picture changed.
//
//   hosts::WindowHost host;                 // opens the window, or throws WindowError
//   pc::Machine machine(host, pc::Dos(...));
//   host.Attach(machine);
//   try { ... } catch (const pc::RunEnd& e) { host.Restore(); ... return e.status; }
//
// The close button, a desktop log-out and SIGHUP end the run through the next wait with
// pc::RunEnd{128 + SIGHUP}; SIGINT and SIGTERM with 128 + their number.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/blink_clock.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace hosts {

// Hears what the window does, for tests and benchmarks that follow it from outside
// (window_trace.h): every picture presented, numbered from 1, and when the game begins and ends
// waiting for a key with nothing else to wait for (the machine tells at which prompt, and the
// number of its wait).
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void Presented(const pc::Machine& machine, BlinkPhase phase, std::size_t number) = 0;
  virtual void WaitingForKey(const pc::Machine& machine, bool waiting) = 0;
};

// No window can be opened: no SDL2, no display, or no font.
struct WindowError {
  std::string message;
};

class WindowHost : public pc::Host {
 public:
  WindowHost();
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Connects the machine: the speaker to the sound output (QUILLMAR_AUDIO as in the terminal).
  void Attach(pc::Machine& machine);
  // Closes the window and the sound. A run that ended on a screen the PC leaves standing (an error
  // box) shows it until the player presses a key (or a pad's button) or closes the window.
  // Idempotent; the destructor closes too, without waiting.
  void Restore();

  // Tells `observer` (nullptr for none) what the window does; it outlives the host's use of it.
  void Observe(WindowObserver* observer);
  // How often a wait woke from its sleep, and how many pictures were presented.
  std::size_t wakeups() const;
  std::size_t presents() const;

  // pc::Host
  pc::Nanos Now() override;
  void Wait(pc::Machine& machine, pc::Nanos deadline, bool wake_on_key) override;
  int RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) override;
  void CatchUp(pc::Machine& machine) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace hosts
