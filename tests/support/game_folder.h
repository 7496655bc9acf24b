// Game folders for the end-to-end tests of the real program: pictures, a question bank, the order,
// the cursor and the high scores, each with whatever bytes a test wants in them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/question_bank.h"
#include "pc/cp437.h"
#include "support/order_file.h"

namespace game_folder {

inline constexpr int kCells = 2000;

inline void Write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// A screen image file: the 7-byte header (marker, segment B800, offset 0, length 4000) and the
// character and attribute of every cell, row after row.
inline std::string Picture(const std::function<std::pair<std::uint8_t, std::uint8_t>(int)>& cell) {
  std::string out = {'\xFD', '\x00', '\xB8', '\x00', '\x00'};
  Put16(out, 2 * kCells);
  for (int i = 0; i < kCells; ++i) {
    const auto [character, attribute] = cell(i);
    out += static_cast<char>(character);
    out += static_cast<char>(attribute);
  }
  return out;
}

// A plain question whose answer is A.
inline data::QuestionRecord PlainQuestion(int n) {
  data::QuestionRecord r;
  r.lines = {"Question " + std::to_string(n), "", ""};
  r.answers = {"Right " + std::to_string(n), "Wrong", "Wrong", "Wrong"};
  r.letter = 'A';
  return r;
}

inline std::string Bank(std::vector<data::QuestionRecord> records) {
  const std::vector<std::uint8_t> bytes = data::EncodeBank(records);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Cursor(int cursor) {
  std::string out;
  Put16(out, cursor);
  return out;
}

// How code page 437 text looks on a UTF-8 terminal: one character per byte.
inline std::string Glyphs(std::string_view cp437) {
  std::string out;
  for (char c : cp437) pc::AppendUtf8(out, pc::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace game_folder
