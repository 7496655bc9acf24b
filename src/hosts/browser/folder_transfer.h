// The page's game folder carried as one file: the high scores, the question order and the cursor,
// so that a player can keep them apart from the browser's storage and take them to another
// browser. The page writes the file (web/quillmar-app.js); the program takes one in here, checking
// it as the game checks its own files, and writes it through the file layer.
//
//   Quillmar game folder 1
//   QUILLMAR.WIN 40 4a4f0d0a...      a file: its name, its size and its bytes in hexadecimal
//   QUILLMAR.QUE 1200 0000803f...
//   QUILLMAR.CFG 2 0100
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace hosts {

inline constexpr std::string_view kTransferHeader = "Quillmar game folder 1";
// Larger than any folder's three files can be.
inline constexpr std::size_t kTransferLimit = 64 * 1024;

struct TransferResult {
  bool taken = false;
  std::string message;  // for the player: what was taken, or why nothing was
};

// Takes the files of `text` into the game folder `folder`: the high scores as the game reads them
// (written back in its own form), and the order with its cursor when the game would resume them
// with the folder's question bank (a permutation of its questions, the cursor inside it); an
// order it would make afresh is left out and the folder keeps its own. Nothing is written when
// the text is not a whole folder file of ours or its high scores are not text.
TransferResult ImportFolder(std::string_view text, const std::filesystem::path& folder);

}  // namespace hosts
