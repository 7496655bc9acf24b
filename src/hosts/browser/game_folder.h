// The page's game folder: a folder of the browser's own storage that keeps QUILLMAR.CFG,
// QUILLMAR.QUE and QUILLMAR.WIN from one visit to the next. Every start brings it up to date from
// the files the site supplies, as installing the game does: the pictures, the question bank and
// the manual are replaced when they differ, a missing QUILLMAR.CFG starts at the first question
// and a missing QUILLMAR.QUE is left empty, so that the game shuffles a fresh order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hosts {

// What went wrong, as a message for the player; nothing when the folder is ready.
std::optional<std::string> PrepareGameFolder(const std::filesystem::path& supplied,
                                             const std::filesystem::path& folder);

}  // namespace hosts
