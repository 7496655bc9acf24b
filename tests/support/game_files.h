// The bytes of the game's files as tests, fuzz targets and the scripted game make them: fields
// padded to their widths, little-endian numbers, a question bank whose questions name their
// numbers (so that a scripted player knows every answer), pictures, cursors and tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace testing_support {

inline std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

inline void Put16(std::string& out, int v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Question n of the numbered bank has the answer "ABCD"[(n - 1) % 4].
inline char LetterOf(int question) {
  return "ABCD"[(question - 1) % 4];
}

// The 205-byte record of question n: its first line says "Question n", its answers "Answer nA"
// to "Answer nD".
inline std::string NumberedRecord(int n) {
  const std::string id = std::to_string(n);
  std::string out = Padded("Question " + id + " first line", 36);
  out += Padded("second line of " + id, 36);
  out += Padded("third line of " + id, 36);
  for (char a = 'A'; a <= 'D'; ++a) out += Padded("Answer " + id + a, 24);
  out += LetterOf(n);
  return out;
}

// QUILLMAR.ANS of `count` numbered questions.
inline std::string BankBytes(int count) {
  std::string out;
  Put16(out, count);
  for (int n = 1; n <= count; ++n) out += NumberedRecord(n);
  return out;
}

inline std::string FloatBytes(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  std::string out;
  for (int b = 0; b < 4; ++b) out += static_cast<char>((bits >> (8 * b)) & 0xFF);
  return out;
}

// The first two bytes of QUILLMAR.CFG holding `cursor`.
inline std::string CursorBytes(int cursor) {
  std::string out;
  Put16(out, cursor);
  return out;
}

inline constexpr int kPictureBytes = 4000;

// A picture of `length` announced bytes (`image_bytes` of them present, all by default) whose
// cells show `glyph` in yellow on blue.
inline std::string PictureBytes(char glyph, int length = kPictureBytes, int image_bytes = -1) {
  std::string out = {'\xFD', '\x00', '\xB8', '\x00', '\x00'};
  Put16(out, length);
  const int n = image_bytes < 0 ? length : image_bytes;
  for (int i = 0; i < n; ++i) out += i % 2 == 0 ? glyph : '\x1E';
  return out;
}

// A table of five entries, 90 down to 50, so that any score of a turn enters it.
inline std::string OldHighScores() {
  return "ANN\r\n 90 \r\nBOB\r\n 80 \r\nCY\r\n 70 \r\nDEE\r\n 60 \r\nEVE\r\n 50 \r\n";
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
