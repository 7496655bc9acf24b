// Every update starts from the file, so the table on disk is the only copy. It is read leniently
// (a damaged file never stops the game) and written whole through a temporary file, so that a
// crash or a full disk leaves the previous table as it was; the folder's lock is held from the
// read to the rename.
#include "data/high_scores.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "pc/files.h"

namespace data {
namespace {

constexpr std::size_t kReadLimit = 64 * 1024;  // ten short lines; anything past this is not ours
constexpr char kEndOfText = 0x1A;              // Ctrl+Z ends a text file, as DOS programs wrote it
constexpr int kBoxAttribute = 112;
constexpr int kNameColumn = 30;
constexpr int kScoreColumn = 45;
constexpr std::size_t kShownNameLimit = kScoreColumn - kNameColumn;
constexpr std::string_view kTitle = " High Scores to date. ";
constexpr std::string_view kRelaxedTitle = " Relaxed High Scores. ";

// Lines as a text read sees them: ended by CR, LF or CR LF.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text.substr(0, text.find(kEndOfText))) {}
  std::optional<std::string_view> Next() {
    if (pos_ >= text_.size()) return std::nullopt;
    const std::size_t end = std::min(text_.find_first_of("\r\n", pos_), text_.size());
    const std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string_view TrimBlanks(std::string_view s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::optional<std::int16_t> WholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ScoreLine(std::int16_t score) {
  const int value = score;
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

}  // namespace

HighScoreTable ParseHighScores(std::string_view text) {
  HighScoreTable table;
  Lines lines(text);
  for (ScoreEntry& entry : table) {
    const auto name = lines.Next();
    const auto score_line = lines.Next();
    if (!name || !score_line) break;
    const auto score = WholeNumber(*score_line);
    if (!score) continue;  // this entry is lost, the next ones may still be good
    const std::size_t first = name->find_first_not_of(' ');
    entry.name = first == std::string_view::npos ? std::string() : std::string(name->substr(first));
    entry.score = *score;
  }
  return table;
}

std::string FormatHighScores(const HighScoreTable& table) {
  std::string text;
  for (const ScoreEntry& entry : table) {
    // A name from the command line may hold any byte; one that ends a line or the text when read
    // back would break the table for every entry after it, so it is written as a blank.
    std::string name = entry.name;
    for (char& c : name) {
      if (c == '\r' || c == '\n' || c == kEndOfText) c = ' ';
    }
    text += name + "\r\n" + ScoreLine(entry.score) + "\r\n";
  }
  return text;
}

HighScoreTable MergeHighScores(const HighScoreTable& stored,
                               const std::array<ScoreEntry, 4>& players) {
  // Entries 1-5 are the stored table, 6-9 the players' candidate slots (index 0 unused).
  std::array<ScoreEntry, 10> entries;
  std::copy(stored.begin(), stored.end(), entries.begin() + 1);
  for (std::size_t p = 0; p < players.size(); ++p) {
    for (std::size_t k = 1; k <= 5; ++k) {
      if (entries[k].score < players[p].score) entries[5 + 1 + p] = players[p];
    }
  }
  std::array<std::size_t, 10> rank{};
  for (std::size_t i = 1; i <= 9; ++i) rank[i] = i;
  // The exchange sort of the original, kept exactly: which of several equal scores survives
  // depends on it.
  for (std::size_t i = 1; i <= 8; ++i) {
    for (std::size_t j = i + 1; j <= 9; ++j) {
      if (entries[rank[i]].score < entries[rank[j]].score) std::swap(rank[i], rank[j]);
    }
  }
  HighScoreTable table;
  for (std::size_t k = 1; k <= 5; ++k) table[k - 1] = entries[rank[k]];
  return table;
}

void UpdateHighScores(console::Console& con, const std::array<ScoreEntry, 4>& players,
                      bool relaxed) {
  const std::string_view file = relaxed ? kRelaxedHighScoreFile : kHighScoreFile;
  const pc::Dos& dos = con.machine().dos;
  // Another game of the same folder may be saving its scores: the table is read, merged and
  // written back under the folder's lock, or one of the two games' entries would be lost.
  const pc::FolderLock lock = con.LockFolder();
  HighScoreTable stored;
  if (con.FileExists(file)) {
    const std::vector<std::uint8_t> bytes = pc::ReadFile(dos, file, kReadLimit);
    stored = ParseHighScores(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  const HighScoreTable table = MergeHighScores(stored, players);

  con.DrawBox(1, 28, 7, 52, console::kDoubleFrame, kBoxAttribute);
  con.ClearBox(2, 29, 6, 51, kBoxAttribute);
  con.MoveCursor(1, 29);
  con.SetColour(0, 7);
  con.PrintText(relaxed ? kRelaxedTitle : kTitle);
  for (int k = 1; k <= 5; ++k) {
    const ScoreEntry& entry = table[static_cast<std::size_t>(k - 1)];
    if (entry.score <= 0) continue;
    std::string_view name = entry.name;
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    // A name from a damaged file could be of any length; it must not run over the score or the
    // frame.
    con.MoveCursor(k + 1, kNameColumn);
    con.PrintText(name.substr(0, kShownNameLimit));
    con.MoveCursor(k + 1, kScoreColumn);
    con.PrintUsing("##,###", entry.score);
  }

  const std::string text = FormatHighScores(table);
  pc::ReplaceFile(dos, lock, file,
                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (pc::RunObserver* observer = con.machine().observer) {
    std::vector<pc::ScoreEntry> written;
    for (const ScoreEntry& entry : table) written.push_back({entry.name, entry.score});
    observer->TableWritten(written);
  }
}

}  // namespace data
