// The window followed through files, for tests and benchmarks that run the game as a program
// (QUILLMAR_WINDOW_TRACE=FOLDER): the screen last presented, a log line a present, and a marker
// file while the game waits for a key alone. The host itself writes nothing of it.
#pragma once

#include <memory>
#include <string>

#include "hosts/window/window_host.h"

namespace hosts {

// In `folder`:
// - `screen`: video memory, then the cursor (row, column, start line, end line, visible), the blink
//   phase (text, cursor) and the number of the present (32 bits, little-endian), written whole
//   under a temporary name and renamed;
// - `presents.log`: "present NUMBER CLOCK_MONOTONIC TEXT_PHASE CURSOR_PHASE" a line;
// - `waiting-for-key`: there while the game waits for a key and nothing else, holding the name of
//   the prompt (pc::PromptName) and the number of the machine's wait, as "turn 1234\n"; written
//   whole, as the screen is.
// While a file `quiet` is in the folder no screen or log line is written: a benchmark that has
// found the screen it measures makes one, so that it measures the game and not the trace, and
// learns how many pictures went out meanwhile from the number of the next present after it is gone.
std::unique_ptr<WindowObserver> OpenWindowTrace(std::string folder);

}  // namespace hosts
