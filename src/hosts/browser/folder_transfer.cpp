#include "hosts/browser/folder_transfer.h"

#include <array>
#include <charconv>
#include <optional>

#include "data/high_scores.h"
#include "data/question_bank.h"
#include "data/question_order.h"
#include "pc/files.h"

namespace hosts {
namespace {

constexpr std::size_t kOrderEntry = 4;  // a single-precision real a question
constexpr std::size_t kScoresLimit = 2048;

struct Files {
  std::optional<std::vector<std::uint8_t>> scores, order, cursor;
};

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view hex, std::size_t size) {
  if (hex.size() != 2 * size) return std::nullopt;
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    const char* first = hex.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, value, 16);
    if (error != std::errc() || end != first + 2) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

// The files of the text, or why it is not one of ours.
std::optional<std::string> Read(std::string_view text, Files& files) {
  if (text.size() > kTransferLimit) return "the file is too large to be one of the game's";
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kTransferHeader) return "it is not a game folder saved by this page";
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const auto space = line.find(' ');
    const auto second = line.find(' ', space == std::string_view::npos ? line.size() : space + 1);
    if (second == std::string_view::npos) return "a line of it is damaged";
    const std::string_view name = line.substr(0, space);
    const std::string_view size_text = line.substr(space + 1, second - space - 1);
    std::size_t size = 0;
    const auto [size_end, error] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (error != std::errc() || size_end != size_text.data() + size_text.size() ||
        size > kTransferLimit) {
      return "a line of it is damaged";
    }
    std::optional<std::vector<std::uint8_t>>* slot = name == data::kHighScoreFile ? &files.scores
                                                     : name == data::kOrderFile   ? &files.order
                                                     : name == data::kCursorFile  ? &files.cursor
                                                                                  : nullptr;
    if (slot == nullptr) return "it holds a file the game does not keep";
    if (slot->has_value()) return "it holds a file twice";
    *slot = FromHex(line.substr(second + 1), size);
    if (!slot->has_value()) return "a line of it is damaged";
  }
  if (first) return "it is empty";
  if (!files.scores) return "it holds no high scores";
  if (files.order.has_value() != files.cursor.has_value()) {
    return "it holds the question order without the cursor, or the cursor without the order";
  }
  return std::nullopt;
}

// Why the high scores are not a table the game would write, if they are not.
std::optional<std::string> CheckScores(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > kScoresLimit) return "its high scores are too long";
  for (const std::uint8_t b : bytes) {
    if ((b < 32 && b != '\r' && b != '\n') || b == 127) return "its high scores are not text";
  }
  return std::nullopt;
}

std::optional<std::string> CheckOrder(const Files& files, std::int16_t count) {
  // The game reads an entry a question of the bank; bytes beyond them it keeps and ignores.
  if (files.order->size() < kOrderEntry * static_cast<std::size_t>(count) ||
      files.order->size() > kOrderEntry * data::kMaxQuestions) {
    return "it was made for another question bank, or not made yet";
  }
  data::QuestionOrder q;
  q.count = count;
  data::DecodeOrder(*files.order, q);
  if (!data::IsPermutation(q)) return "it is damaged";
  if (files.cursor->size() < 2 || files.cursor->size() > 64) return "its cursor is damaged";
  const auto cursor = static_cast<std::int16_t>((*files.cursor)[0] | ((*files.cursor)[1] << 8));
  if (cursor < 1 || cursor > count) return "its cursor is outside it";
  return std::nullopt;
}

}  // namespace

TransferResult ImportFolder(std::string_view text, const std::filesystem::path& folder) {
  const auto refused = [](const std::string& why) {
    return TransferResult{false, "Nothing was taken: " + why + "."};
  };
  Files files;
  if (const auto why = Read(text, files)) return refused(*why);
  if (const auto why = CheckScores(*files.scores)) return refused(*why);

  std::array<std::uint8_t, 2> count_bytes{};
  if (const auto error = pc::TryReadAt(folder / data::kBankFile, 0, count_bytes)) {
    return refused("the game's question bank cannot be read (" + error->Message() + ")");
  }
  const auto count = static_cast<std::int16_t>(count_bytes[0] | (count_bytes[1] << 8));
  // An order the game would not resume (one for another bank, or none made yet) it would make
  // afresh: the folder keeps its own, and the scores are taken alone.
  std::optional<std::string> order_left;
  if (files.order) order_left = CheckOrder(files, count);

  // The scores as the game reads them, in the form it writes them.
  const std::string table = data::FormatHighScores(data::ParseHighScores(
      std::string_view(reinterpret_cast<const char*>(files.scores->data()), files.scores->size())));
  const std::vector<std::uint8_t> scores(table.begin(), table.end());

  pc::FolderLock lock;
  std::optional<pc::FileError> error = pc::TryLockFolder(folder, lock);
  if (!error) error = pc::TryReplaceFile(folder / data::kHighScoreFile, scores);
  if (!error && files.order && !order_left) {
    // As the game rewrites them: in place, the bytes after the ones it owns kept.
    error = pc::TryRewritePrefix(folder / data::kOrderFile, *files.order, true);
    const std::span<const std::uint8_t> cursor(files.cursor->data(), 2);
    if (!error) error = pc::TryRewritePrefix(folder / data::kCursorFile, cursor, true);
  }
  if (error)
    return TransferResult{false, "The game folder could not be written: " + error->Message() + "."};
  if (!files.order) return TransferResult{true, "Taken: the high scores."};
  if (order_left) {
    return TransferResult{
        true, "Taken: the high scores; not the question order, as " + *order_left + "."};
  }
  return TransferResult{true, "Taken: the high scores, the question order and the cursor."};
}

}  // namespace hosts
