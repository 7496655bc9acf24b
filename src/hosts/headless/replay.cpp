#include "hosts/headless/replay.h"

#include <stdlib.h>

#include <stdexcept>
#include <string_view>
#include <system_error>

namespace hosts {
namespace {

constexpr std::size_t kDataFileLimit = 16 * 1024 * 1024;

// The claims the replayed run makes, gathered as a record would hold them.
class ClaimCollector : public pc::RunObserver {
 public:
  ClaimCollector(HeadlessPc& pc, const ReplayOptions& options, ReplayResult& result)
      : pc_(pc), options_(options), result_(result) {}

  void KeyEntered(std::uint64_t, pc::Nanos, pc::Key, bool) override {}
  void ClockSet(std::uint64_t, pc::Nanos) override {}
  void KeyWait(std::uint64_t, pc::Prompt prompt, bool timed) override {
    ++result_.key_waits;
    if (options_.on_key_wait) options_.on_key_wait(pc_, result_.key_waits, prompt, timed);
  }
  void TimeOfDay(std::uint64_t, std::uint64_t) override {}
  void ClockStopped(pc::Nanos) override {}
  void ClockStarted(pc::Nanos) override {}
  void GameOver(const std::vector<pc::ScoreEntry>& players) override {
    Add(RecordEvent::kGame, players);
  }
  void TableWritten(const std::vector<pc::ScoreEntry>& entries) override {
    Add(RecordEvent::kTable, entries);
  }

 private:
  void Add(RecordEvent::Kind kind, const std::vector<pc::ScoreEntry>& scores) {
    RecordEvent e;
    e.kind = kind;
    e.scores = scores;
    result_.claims.push_back(std::move(e));
  }
  HeadlessPc& pc_;
  const ReplayOptions& options_;
  ReplayResult& result_;
};

bool IsClaim(const RecordEvent& e) {
  return e.kind == RecordEvent::kGame || e.kind == RecordEvent::kTable ||
         e.kind == RecordEvent::kEnd;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  return !pc::TryReplaceFile(
      path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

struct TemporaryFolder {
  std::filesystem::path path;
  TemporaryFolder() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "quillmar-replay-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder to replay in under " + base.string());
    }
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A message with the replay's temporary folder shown as "<game folder>", so that it reads the
// same in every replay.
std::string WithoutFolder(std::string message, const std::filesystem::path& folder) {
  const std::string path = folder.string();
  constexpr std::string_view kShown = "<game folder>";
  for (std::size_t at = message.find(path); at != std::string::npos;
       at = message.find(path, at + kShown.size())) {
    message.replace(at, path.size(), kShown);
  }
  return message;
}

}  // namespace

std::optional<std::string> CheckRecordData(const RunRecord& record,
                                           const std::filesystem::path& data) {
  for (const RecordedFile& f : record.files) {
    if (!f.present) continue;
    std::vector<std::uint8_t> bytes;
    if (auto e = pc::TryReadFile(data / f.name, kDataFileLimit, bytes)) {
      return "the record needs " + f.name + " as it was, and " + e->Message();
    }
    const std::string digest =
        Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (bytes.size() != f.size || digest != f.sha256) {
      return pc::PrintableName((data / f.name).string()) +
             " is not the file the record was made with (its SHA-256 differs): replay with the "
             "game's data of version " +
             pc::PrintableName(record.game_version) + ", or --data the folder that holds it";
    }
  }
  return std::nullopt;
}

std::optional<std::string> MakeRecordedFolder(const RunRecord& record,
                                              const std::filesystem::path& data,
                                              const std::filesystem::path& folder) {
  if (auto problem = CheckRecordData(record, data)) return problem;
  for (const RecordedFile& f : record.files) {
    if (!f.present) continue;
    std::vector<std::uint8_t> bytes;
    if (auto e = pc::TryReadFile(data / f.name, kDataFileLimit, bytes)) return e->Message();
    if (!WriteFile(folder / f.name, std::string(bytes.begin(), bytes.end()))) {
      return "cannot write " + (folder / f.name).string();
    }
  }
  if (record.cursor) {
    const auto value = static_cast<std::uint16_t>(*record.cursor);
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    if (!WriteFile(folder / "QUILLMAR.CFG", std::string_view(bytes, 2))) {
      return "cannot write the cursor file";
    }
  }
  if (record.order) {
    std::string bytes;
    for (const std::uint32_t bits : *record.order) {
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    if (!WriteFile(folder / "QUILLMAR.QUE", bytes)) return "cannot write the order file";
  }
  if (record.table_file && !WriteFile(folder / "QUILLMAR.WIN", *record.table_file)) {
    return "cannot write the high-score file";
  }
  return std::nullopt;
}

ReplayResult Replay(const RunRecord& record, const ReplayOptions& options,
                    const RecordedProgram& program) {
  ReplayResult result;
  TemporaryFolder folder;
  if (auto problem = MakeRecordedFolder(record, options.data, folder.path)) {
    throw std::runtime_error(*problem);
  }
  HeadlessPc pc(folder.path);
  pc.SetMonochrome(record.monochrome);
  std::size_t n = 0;
  for (const RecordEvent& e : record.events) {
    if (options.until != 0 && n++ >= options.until) break;
    switch (e.kind) {
      case RecordEvent::kKey:
        pc.ScheduleKey(e.wait, e.at, e.key, e.caps_lock);
        break;
      case RecordEvent::kClock:
        pc.ScheduleClock(e.wait, e.at);
        break;
      case RecordEvent::kTimeOfDay:
        pc.ScheduleTimeOfDay(e.value);
        break;
      default:
        break;
    }
  }
  // The time of day a record without one never asked for: any value would do, this one is fixed.
  pc.FixTimeOfDay(0);
  ClaimCollector collector(pc, options, result);
  pc.machine().observer = &collector;
  try {
    program(pc.machine(), record.words);
  } catch (const pc::RunEnd& end) {
    result.ended = true;
    RecordEvent e;
    e.kind = RecordEvent::kEnd;
    e.status = end.status;
    result.claims.push_back(std::move(e));
    result.end_message = WithoutFolder(end.report, folder.path);
    if (options.on_end) options.on_end(pc, result.key_waits + 1);
  } catch (const HeadlessStall& stall) {
    result.stopped_at = stall.screen;
  }
  pc.machine().observer = nullptr;
  result.mismatch = pc.ScheduleMismatch();
  result.inputs_left = pc.ScheduledLeft();
  result.waits = pc.machine().waits();
  return result;
}

std::vector<RecordEvent> RecordClaims(const RunRecord& record, std::size_t until) {
  std::vector<RecordEvent> claims;
  std::size_t n = 0;
  for (const RecordEvent& e : record.events) {
    if (until != 0 && n++ >= until) break;
    if (IsClaim(e)) claims.push_back(e);
  }
  return claims;
}

std::string DescribeClaim(const RecordEvent& claim) {
  std::string line = FormatRecordEvent(claim);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return pc::PrintableName(line, 300);
}

std::optional<std::string> FirstDifference(const RunRecord& record, const ReplayResult& result,
                                           std::size_t until) {
  const std::vector<RecordEvent> claimed = RecordClaims(record, until);
  if (!result.mismatch.empty()) return "the replay left the record's path: " + result.mismatch;
  for (std::size_t i = 0; i < claimed.size() || i < result.claims.size(); ++i) {
    if (i >= result.claims.size()) {
      return "the record claims \"" + DescribeClaim(claimed[i]) + "\", the replay " +
             (result.ended ? "ended before it" : "stopped before it, waiting for a key");
    }
    if (i >= claimed.size()) {
      return "the replay gives \"" + DescribeClaim(result.claims[i]) +
             "\", which the record does not claim";
    }
    if (!(claimed[i] == result.claims[i])) {
      return "the record claims \"" + DescribeClaim(claimed[i]) + "\", the replay gives \"" +
             DescribeClaim(result.claims[i]) + "\"";
    }
  }
  if (result.inputs_left > 0 && (until == 0 || result.ended)) {
    return "the replay ended with " + std::to_string(result.inputs_left) +
           " of the record's keys not taken";
  }
  return std::nullopt;
}

}  // namespace hosts
