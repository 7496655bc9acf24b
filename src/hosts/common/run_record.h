// The record of a run: everything the PC saw that a run depends on (the data files at the start,
// the command line, the display, the time of day asked for, each key with the PC time it entered
// the BIOS queue) and what the run claims (the scores each game ended with, the high-score
// entries it wrote, the exit status). Line-oriented text, small and versioned; the headless PC
// replays it exactly (hosts/headless/replay.h). Names and keys only: nothing else of the player's
// machine. The format is described in hosts/common/RECORD.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/files.h"
#include "pc/run_observer.h"

namespace hosts {

inline constexpr std::string_view kRecordMagic = "quillmar-record";
inline constexpr int kRecordFormat = 1;
// Bounds of what a reader takes: no record of a real run comes near them.
inline constexpr std::size_t kRecordLimit = 4 * 1024 * 1024;
inline constexpr std::size_t kRecordLineLimit = 80 * 1024;
inline constexpr std::size_t kRecordOrderLimit = 600;
inline constexpr std::size_t kRecordTableFileLimit = 64 * 1024;

// The supplied data files a run reads at its start, which a replay needs as they were.
inline constexpr std::string_view kRecordedDataFiles[] = {"QUILLMAR.ANS", "QUILLMAR.SCR",
                                                          "QUILLMAR.OPN"};

struct RecordedFile {
  std::string name;
  bool present = false;
  std::uint64_t size = 0;
  std::string sha256;  // 64 hex digits
  bool operator==(const RecordedFile&) const = default;
};

struct RecordEvent {
  enum Kind {
    kKey,        // wait, at, key, caps_lock
    kClock,      // wait, at: a wait came back early
    kTimeOfDay,  // wait, value
    kStop,       // at: the host's clock stood still
    kStart,      // at: and went on
    kGame,       // scores: the players at the end of a game
    kTable,      // scores: the high-score entries written
    kEnd,        // status
  };
  Kind kind = kKey;
  std::uint64_t wait = 0;
  pc::Nanos at = 0;
  pc::Key key{};
  bool caps_lock = false;
  std::uint64_t value = 0;
  int status = 0;
  std::vector<pc::ScoreEntry> scores;
  bool operator==(const RecordEvent&) const = default;
};

struct RunRecord {
  int format = kRecordFormat;
  std::string game_version;
  std::string words;                // the command line, its words joined by blanks
  bool monochrome = false;          // the display answered as a monochrome one
  std::vector<RecordedFile> files;  // kRecordedDataFiles as the run found them
  // QUILLMAR.CFG's first two bytes; none when the file was missing.
  std::optional<std::int16_t> cursor;
  // QUILLMAR.QUE's entries as their 32 bits; none when the file was missing.
  std::optional<std::vector<std::uint32_t>> order;
  // QUILLMAR.WIN's bytes; none when the file was missing.
  std::optional<std::string> table_file;
  std::vector<RecordEvent> events;
};

struct RecordError {
  int line = 0;  // 1-based, 0 for the whole record
  std::string message;
};

std::string FormatRecordHeader(const RunRecord& record);
std::string FormatRecordEvent(const RecordEvent& event);
std::string FormatRecord(const RunRecord& record);
// Reads a record; a record that is not one, of another format, or breaks a bound is an error.
// A record cut short (a crashed run) is read as far as it goes.
std::optional<RunRecord> ParseRecord(std::string_view text, RecordError* error);

// SHA-256 of some bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// The game folder's files as a record's header holds them.
void ReadRecordedFiles(const std::filesystem::path& folder, RunRecord& record);

// Writes the record of a run as it goes, through the file layer: the whole record so far
// replaces the file at every wait for a key and at the end, so that a run that crashes leaves a
// record up to its last prompt.
class RunRecorder : public pc::RunObserver {
 public:
  // The header from the game folder as it is now (before the program reads anything).
  RunRecorder(std::filesystem::path output, std::string game_version, std::string words,
              bool monochrome, const std::filesystem::path& folder);

  // The end of the run and its exit status; the record is saved. The first error of any save,
  // when one failed.
  void End(int status);
  const std::optional<pc::FileError>& error() const { return error_; }
  const RunRecord& record() const { return record_; }
  const std::string& text() const { return text_; }

  void KeyEntered(std::uint64_t wait, pc::Nanos at, pc::Key key, bool caps_lock) override;
  void ClockSet(std::uint64_t wait, pc::Nanos at) override;
  void KeyWait(std::uint64_t wait, pc::Prompt prompt, bool timed) override;
  void TimeOfDay(std::uint64_t wait, std::uint64_t value) override;
  void ClockStopped(pc::Nanos at) override;
  void ClockStarted(pc::Nanos at) override;
  void GameOver(const std::vector<pc::ScoreEntry>& players) override;
  void TableWritten(const std::vector<pc::ScoreEntry>& entries) override;

 private:
  void Add(RecordEvent event);
  void Save();

  std::filesystem::path output_;
  RunRecord record_;
  std::string text_;
  bool dirty_ = true;
  std::optional<pc::FileError> error_;
};

}  // namespace hosts
