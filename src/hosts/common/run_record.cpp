#include "hosts/common/run_record.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

namespace hosts {
namespace {

constexpr std::string_view kEmpty = "~";

// A name, a file's text or the command line as one word of a line: printable ASCII stays, every
// other byte (blanks, control bytes, '%' and '~' themselves) is %XX, and nothing at all is "~".
std::string Escape(std::string_view bytes) {
  if (bytes.empty()) return std::string(kEmpty);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b > 0x20 && b < 0x7F && b != '%' && b != '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view word) {
  if (word == kEmpty) return std::string();
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto b = static_cast<unsigned char>(word[i]);
    if (b == '%') {
      if (i + 2 >= word.size()) return std::nullopt;
      const int high = HexDigit(word[i + 1]);
      const int low = HexDigit(word[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (b > 0x20 && b < 0x7F && b != '~') {
      out += word[i];
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// PC time as the tick and the nanoseconds into it: "1234+5678".
std::string TimeWord(pc::Nanos at) {
  const std::int64_t tick = pc::TickAt(at);
  return std::to_string(tick) + "+" + std::to_string(at - pc::TickStart(tick));
}

std::string ScoresWords(const std::vector<pc::ScoreEntry>& scores) {
  std::string out;
  for (const pc::ScoreEntry& s : scores)
    out += " " + Escape(s.name) + " " + std::to_string(s.score);
  return out;
}

// An entry of the order: a whole number as itself, any other bit pattern in hex.
std::string OrderWord(std::uint32_t bits) {
  const float value = std::bit_cast<float>(bits);
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) <= 1e6f &&
      std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<std::int32_t>(value))) == bits) {
    return std::to_string(static_cast<std::int32_t>(value));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "x";
  for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(bits >> shift) & 15];
  return out;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

template <typename Int>
bool ParseInt(std::string_view word, Int& out) {
  if (word.empty() || word.size() > 20) return false;
  if (word[0] == '+') return false;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  return ec == std::errc() && end == word.data() + word.size();
}

bool ParseTime(std::string_view word, pc::Nanos& out) {
  const std::size_t plus = word.find('+');
  if (plus == std::string_view::npos) return false;
  std::int64_t tick = 0;
  std::int64_t into = 0;
  if (!ParseInt(word.substr(0, plus), tick) || !ParseInt(word.substr(plus + 1), into)) return false;
  // Some 170 years of ticks, far beyond any run; the bound keeps the sums in range.
  if (tick < 0 || tick > 100'000'000'000LL) return false;
  if (into < 0 || into >= pc::TickStart(tick + 1) - pc::TickStart(tick)) return false;
  out = pc::TickStart(tick) + into;
  return true;
}

bool ParseOrderWord(std::string_view word, std::uint32_t& bits) {
  if (!word.empty() && word[0] == 'x') {
    if (word.size() != 9) return false;
    bits = 0;
    for (std::size_t i = 1; i < 9; ++i) {
      const int d = HexDigit(word[i]);
      if (d < 0 || (word[i] >= 'A' && word[i] <= 'F')) return false;
      bits = bits * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
  }
  std::int32_t value = 0;
  if (!ParseInt(word, value) || value < -1'000'000 || value > 1'000'000) return false;
  bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  return true;
}

bool ParseScores(std::span<const std::string_view> words, std::vector<pc::ScoreEntry>& out) {
  if (words.size() % 2 != 0 || words.size() > 20) return false;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    auto name = Unescape(words[i]);
    int score = 0;
    if (!name || name->size() > 256 || !ParseInt(words[i + 1], score) || score < -32768 ||
        score > 32767) {
      return false;
    }
    out.push_back({std::move(*name), score});
  }
  return true;
}

}  // namespace

std::string FormatRecordHeader(const RunRecord& r) {
  std::string out = std::string(kRecordMagic) + " " + std::to_string(r.format) + "\n";
  out += "game " + Escape(r.game_version) + "\n";
  out += "words " + Escape(r.words) + "\n";
  out += std::string("display ") + (r.monochrome ? "mono" : "colour") + "\n";
  for (const RecordedFile& f : r.files) {
    out += "file " + f.name;
    out += f.present ? " " + std::to_string(f.size) + " " + f.sha256 : std::string(" absent");
    out += "\n";
  }
  out += "cursor " + (r.cursor ? std::to_string(*r.cursor) : std::string("absent")) + "\n";
  if (r.order) {
    out += "order " + std::to_string(r.order->size());
    for (const std::uint32_t bits : *r.order) out += " " + OrderWord(bits);
    out += "\n";
  } else {
    out += "order absent\n";
  }
  out += "table-file " + (r.table_file ? Escape(*r.table_file) : std::string("absent")) + "\n";
  out += "events\n";
  return out;
}

std::string FormatRecordEvent(const RecordEvent& e) {
  switch (e.kind) {
    case RecordEvent::kKey:
      return "k " + std::to_string(e.wait) + " " + TimeWord(e.at) + " " +
             std::to_string(e.key.scan) + " " + std::to_string(e.key.character) +
             (e.caps_lock ? " caps" : "") + "\n";
    case RecordEvent::kClock:
      return "c " + std::to_string(e.wait) + " " + TimeWord(e.at) + "\n";
    case RecordEvent::kTimeOfDay:
      return "t " + std::to_string(e.wait) + " " + std::to_string(e.value) + "\n";
    case RecordEvent::kStop:
      return "stop " + TimeWord(e.at) + "\n";
    case RecordEvent::kStart:
      return "start " + TimeWord(e.at) + "\n";
    case RecordEvent::kGame:
      return "game" + ScoresWords(e.scores) + "\n";
    case RecordEvent::kTable:
      return "table" + ScoresWords(e.scores) + "\n";
    case RecordEvent::kEnd:
      return "end " + std::to_string(e.status) + "\n";
  }
  return "\n";
}

std::string FormatRecord(const RunRecord& record) {
  std::string out = FormatRecordHeader(record);
  for (const RecordEvent& e : record.events) out += FormatRecordEvent(e);
  return out;
}

std::optional<RunRecord> ParseRecord(std::string_view text, RecordError* error) {
  int line_number = 0;
  const auto fail = [&](std::string message) -> std::optional<RunRecord> {
    if (error != nullptr) *error = {line_number, std::move(message)};
    return std::nullopt;
  };
  if (text.size() > kRecordLimit) {
    return fail("longer than " + std::to_string(kRecordLimit / 1024 / 1024) + " MiB");
  }
  RunRecord r;
  bool in_events = false;
  bool ended = false;
  std::uint64_t last_wait = 0;
  pc::Nanos last_at = 0;
  std::size_t pos = 0;
  enum Header { kMagic, kGame, kWords, kDisplay, kFiles, kCursor, kOrder, kTable, kEvents };
  int expected = kMagic;
  std::size_t files_seen = 0;
  while (pos < text.size()) {
    ++line_number;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      // A run cut short mid-line: what came before still counts.
      if (in_events) break;
      return fail("the header ends without its last line");
    }
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.size() > kRecordLineLimit) return fail("line too long");
    const std::vector<std::string_view> w = Words(line);
    if (ended) return fail("a line after the end");
    if (!in_events) {
      switch (expected) {
        case kMagic: {
          if (w.size() != 2 || w[0] != kRecordMagic) return fail("not a Quillmar record");
          if (!ParseInt(w[1], r.format) || r.format != kRecordFormat) {
            return fail("a record of format " + std::string(w[1].substr(0, 12)) +
                        "; this program reads format " + std::to_string(kRecordFormat));
          }
          expected = kGame;
          continue;
        }
        case kGame: {
          std::optional<std::string> version;
          if (w.size() != 2 || w[0] != "game" || !(version = Unescape(w[1])) ||
              version->size() > 64) {
            return fail("expected the game's version (game VERSION)");
          }
          r.game_version = *version;
          expected = kWords;
          continue;
        }
        case kWords: {
          std::optional<std::string> words;
          if (w.size() != 2 || w[0] != "words" || !(words = Unescape(w[1])) ||
              words->size() > 4096) {
            return fail("expected the command line (words LINE)");
          }
          r.words = *words;
          expected = kDisplay;
          continue;
        }
        case kDisplay: {
          if (w.size() != 2 || w[0] != "display" || (w[1] != "mono" && w[1] != "colour")) {
            return fail("expected the display (display colour or display mono)");
          }
          r.monochrome = w[1] == "mono";
          expected = kFiles;
          continue;
        }
        case kFiles: {
          const std::string_view name = kRecordedDataFiles[files_seen];
          if (w.size() < 3 || w[0] != "file" || w[1] != name) {
            return fail("expected the digest of " + std::string(name));
          }
          RecordedFile f;
          f.name = std::string(name);
          if (w.size() == 3 && w[2] == "absent") {
            f.present = false;
          } else if (w.size() == 4 && ParseInt(w[2], f.size) && w[3].size() == 64 &&
                     w[3].find_first_not_of("0123456789abcdef") == std::string_view::npos) {
            f.present = true;
            f.sha256 = std::string(w[3]);
          } else {
            return fail("expected file " + std::string(name) + " SIZE SHA256 or absent");
          }
          r.files.push_back(std::move(f));
          if (++files_seen == std::size(kRecordedDataFiles)) expected = kCursor;
          continue;
        }
        case kCursor: {
          std::int16_t cursor = 0;
          if (w.size() != 2 || w[0] != "cursor") return fail("expected the cursor");
          if (w[1] == "absent") {
            r.cursor.reset();
          } else if (ParseInt(w[1], cursor)) {
            r.cursor = cursor;
          } else {
            return fail("expected the cursor (a 16-bit number or absent)");
          }
          expected = kOrder;
          continue;
        }
        case kOrder: {
          if (w.size() < 2 || w[0] != "order") return fail("expected the question order");
          if (w.size() == 2 && w[1] == "absent") {
            r.order.reset();
          } else {
            std::size_t count = 0;
            if (!ParseInt(w[1], count) || count > kRecordOrderLimit || w.size() != count + 2) {
              return fail("expected order COUNT and that many entries (at most " +
                          std::to_string(kRecordOrderLimit) + ")");
            }
            std::vector<std::uint32_t> entries(count);
            for (std::size_t i = 0; i < count; ++i) {
              if (!ParseOrderWord(w[i + 2], entries[i])) return fail("a bad entry of the order");
            }
            r.order = std::move(entries);
          }
          expected = kTable;
          continue;
        }
        case kTable: {
          if (w.size() != 2 || w[0] != "table-file") return fail("expected the high-score file");
          if (w[1] == "absent") {
            r.table_file.reset();
          } else {
            auto bytes = Unescape(w[1]);
            if (!bytes || bytes->size() > kRecordTableFileLimit) {
              return fail("a bad high-score file");
            }
            r.table_file = std::move(*bytes);
          }
          expected = kEvents;
          continue;
        }
        case kEvents: {
          if (line != "events") return fail("expected the events");
          in_events = true;
          continue;
        }
        default:
          return fail("a bad header");
      }
    }
    RecordEvent e;
    const std::string_view kind = w[0];
    const auto in_order = [&](std::uint64_t wait, pc::Nanos at) {
      if (wait < last_wait || at < last_at) return false;
      last_wait = wait;
      last_at = at;
      return true;
    };
    if (kind == "k") {
      e.kind = RecordEvent::kKey;
      e.caps_lock = w.size() == 6 && w[5] == "caps";
      if ((w.size() != 5 && !e.caps_lock) || !ParseInt(w[1], e.wait) || e.wait == 0 ||
          !ParseTime(w[2], e.at) || !ParseInt(w[3], e.key.scan) ||
          !ParseInt(w[4], e.key.character)) {
        return fail("expected k WAIT TICK+NANOS SCAN CHARACTER [caps]");
      }
      if (!in_order(e.wait, e.at)) return fail("a key before the one above it");
    } else if (kind == "c") {
      e.kind = RecordEvent::kClock;
      if (w.size() != 3 || !ParseInt(w[1], e.wait) || e.wait == 0 || !ParseTime(w[2], e.at)) {
        return fail("expected c WAIT TICK+NANOS");
      }
      if (!in_order(e.wait, e.at)) return fail("a clock before the event above it");
    } else if (kind == "t") {
      e.kind = RecordEvent::kTimeOfDay;
      if (w.size() != 3 || !ParseInt(w[1], e.wait) || !ParseInt(w[2], e.value)) {
        return fail("expected t WAIT NANOSECONDS");
      }
      if (e.wait < last_wait) return fail("a time of day before the event above it");
      last_wait = e.wait;
    } else if (kind == "stop" || kind == "start") {
      e.kind = kind == "stop" ? RecordEvent::kStop : RecordEvent::kStart;
      if (w.size() != 2 || !ParseTime(w[1], e.at))
        return fail("expected " + std::string(kind) + " TICK+NANOS");
    } else if (kind == "game" || kind == "table") {
      e.kind = kind == "game" ? RecordEvent::kGame : RecordEvent::kTable;
      if (!ParseScores(std::span(w).subspan(1), e.scores)) {
        return fail("expected " + std::string(kind) + " and NAME SCORE pairs");
      }
    } else if (kind == "end") {
      e.kind = RecordEvent::kEnd;
      if (w.size() != 2 || !ParseInt(w[1], e.status) || e.status < 0 || e.status > 255) {
        return fail("expected end STATUS");
      }
      ended = true;
    } else {
      return fail("an unknown event");
    }
    r.events.push_back(std::move(e));
  }
  if (!in_events) {
    line_number = 0;
    return fail(text.empty() ? "empty" : "the header is not complete");
  }
  return r;
}

void ReadRecordedFiles(const std::filesystem::path& folder, RunRecord& record) {
  const auto read = [&](std::string_view name, std::size_t limit) -> std::optional<std::string> {
    std::vector<std::uint8_t> bytes;
    if (pc::TryReadFile(folder / name, limit, bytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
  };
  record.files.clear();
  for (const std::string_view name : kRecordedDataFiles) {
    RecordedFile f;
    f.name = std::string(name);
    if (const auto bytes = read(name, 16 * 1024 * 1024)) {
      f.present = true;
      f.size = bytes->size();
      f.sha256 = Sha256Hex(*bytes);
    }
    record.files.push_back(std::move(f));
  }
  if (const auto cfg = read("QUILLMAR.CFG", 2)) {
    // A shorter file reads as zero bytes, as the game reads it.
    const auto b0 = static_cast<std::uint8_t>(cfg->size() > 0 ? (*cfg)[0] : 0);
    const auto b1 = static_cast<std::uint8_t>(cfg->size() > 1 ? (*cfg)[1] : 0);
    record.cursor = static_cast<std::int16_t>(static_cast<std::uint16_t>(b0 | (b1 << 8)));
  }
  if (const auto que = read("QUILLMAR.QUE", 4 * kRecordOrderLimit)) {
    std::vector<std::uint32_t> entries((que->size() + 3) / 4);
    for (std::size_t i = 0; i < que->size(); ++i) {
      entries[i / 4] |= static_cast<std::uint32_t>(static_cast<std::uint8_t>((*que)[i]))
                        << (8 * (i % 4));
    }
    record.order = std::move(entries);
  }
  record.table_file = read("QUILLMAR.WIN", kRecordTableFileLimit);
}

RunRecorder::RunRecorder(std::filesystem::path output, std::string game_version, std::string words,
                         bool monochrome, const std::filesystem::path& folder)
    : output_(std::move(output)) {
  record_.game_version = std::move(game_version);
  record_.words = std::move(words);
  record_.monochrome = monochrome;
  ReadRecordedFiles(folder, record_);
  text_ = FormatRecordHeader(record_);
  Save();
}

void RunRecorder::Add(RecordEvent event) {
  text_ += FormatRecordEvent(event);
  record_.events.push_back(std::move(event));
  dirty_ = true;
}

void RunRecorder::Save() {
  if (!dirty_ || error_) return;
  dirty_ = false;
  if (auto e = pc::TryWriteOutput(
          output_, std::span(reinterpret_cast<const std::uint8_t*>(text_.data()), text_.size()))) {
    error_ = std::move(e);
  }
}

void RunRecorder::End(int status) {
  RecordEvent e;
  e.kind = RecordEvent::kEnd;
  e.status = status;
  Add(std::move(e));
  Save();
}

void RunRecorder::KeyEntered(std::uint64_t wait, pc::Nanos at, pc::Key key, bool caps_lock) {
  RecordEvent e;
  e.kind = RecordEvent::kKey;
  e.wait = wait;
  e.at = at;
  e.key = key;
  e.caps_lock = caps_lock;
  Add(std::move(e));
}

void RunRecorder::ClockSet(std::uint64_t wait, pc::Nanos at) {
  RecordEvent e;
  e.kind = RecordEvent::kClock;
  e.wait = wait;
  e.at = at;
  Add(std::move(e));
}

void RunRecorder::KeyWait(std::uint64_t, pc::Prompt, bool timed) {
  if (!timed) Save();
}

void RunRecorder::TimeOfDay(std::uint64_t wait, std::uint64_t value) {
  RecordEvent e;
  e.kind = RecordEvent::kTimeOfDay;
  e.wait = wait;
  e.value = value;
  Add(std::move(e));
}

void RunRecorder::ClockStopped(pc::Nanos at) {
  RecordEvent e;
  e.kind = RecordEvent::kStop;
  e.at = at;
  Add(std::move(e));
}

void RunRecorder::ClockStarted(pc::Nanos at) {
  RecordEvent e;
  e.kind = RecordEvent::kStart;
  e.at = at;
  Add(std::move(e));
}

void RunRecorder::GameOver(const std::vector<pc::ScoreEntry>& players) {
  RecordEvent e;
  e.kind = RecordEvent::kGame;
  e.scores = players;
  Add(std::move(e));
}

void RunRecorder::TableWritten(const std::vector<pc::ScoreEntry>& entries) {
  RecordEvent e;
  e.kind = RecordEvent::kTable;
  e.scores = entries;
  Add(std::move(e));
}

}  // namespace hosts
