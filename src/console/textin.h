// The one-line text editor used for the player names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"

namespace console {

// How the field was left.
enum EditExitCode : std::int16_t { kEditAccepted = 0, kEditBack = 1, kEditCancelled = 2 };

// Edits `text` in a field of `max_length` cells starting at the cursor. F1 shows help page
// `help_topic`; F2 calls `toggle_sound`.
void EditLine(Console& con, std::string& text, std::int16_t max_length, bool digits_only,
              bool capitals, std::int16_t& exit_code, int attribute, int help_topic,
              const std::function<void()>& toggle_sound);

}  // namespace console
