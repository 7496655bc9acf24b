// The help pages: one page per prompt, shown over the screen until a key, with F1 there opening
// the on-line manual.
#pragma once

#include "console/console.h"

namespace console {

// Shows the page of `topic` (1-7; others show topic 1) and puts the screen back cell for cell.
// Leaves the current colour at 0 on 7.
void ShowHelp(Console& con, int topic);
// Starts the on-line manual ("QUILLDOC.EXE" on the PC) and waits for it.
void RunProgram(Console& con, std::string_view name);

}  // namespace console
