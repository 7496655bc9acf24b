// A record of a run played again on the headless PC, as fast as the CPU allows: the game folder
// rebuilt from the record (the supplied data from a folder, checked against the record's
// digests), the keys handed in at the waits and PC times they came, and the run's claims (the
// scores each game ended with, the high-score entries written, the exit status) collected for
// comparison with what the record says.
//
//   ReplayOptions options{.data = supplied};
//   ReplayResult result = Replay(record, options, [](pc::Machine& m, std::string_view words)
//   {...}); if (auto difference = FirstDifference(record, result)) ...
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/run_record.h"
#include "hosts/headless/headless_pc.h"

namespace hosts {

// The program a record is replayed on (the game's RunQuillmar, given by the caller so that the
// hosts need not know the game).
using RecordedProgram = std::function<void(pc::Machine& machine, std::string_view words)>;

struct ReplayOptions {
  std::filesystem::path data;  // the supplied data files the record's digests name
  // Only the record's first `until` events are handed in (0: all of them); the replay ends where
  // the program waits for the next.
  std::size_t until = 0;
  // Called at every wait for a key, with its number counted from 1: a prompt without a time limit
  // (`timed` false), or the first look of one with a limit (the countdown, the farewell).
  std::function<void(const HeadlessPc& pc, std::size_t number, pc::Prompt prompt, bool timed)>
      on_key_wait;
  // Called once when the program has ended, with the number after the last key wait's: the
  // screen the run ends on (the farewell, an error box).
  std::function<void(const HeadlessPc& pc, std::size_t number)> on_end;
};

struct ReplayResult {
  // The run's own claims, as a record holds them: game, table and end events.
  std::vector<RecordEvent> claims;
  bool ended = false;  // the program ended (with claims' end event); else it waited for more
  // What the program said as it ended (an error's report; empty for a plain end), with the
  // replay's own folder named "<game folder>": "quillmar: <game folder>/QUILLMAR.ANS holds ...".
  std::string end_message;
  std::string stopped_at;       // the screen it waited at when the record had nothing more
  std::string mismatch;         // the first input that did not fit the replay (HeadlessPc)
  std::size_t inputs_left = 0;  // keys and clocks of the record never handed in
  std::size_t key_waits = 0;
  std::uint64_t waits = 0;
};

// Why the record cannot be replayed on these data files (a digest, a size or a missing file),
// or nothing.
std::optional<std::string> CheckRecordData(const RunRecord& record,
                                           const std::filesystem::path& data);
// The game folder the record's run started with, made in `folder` (which exists and is empty).
std::optional<std::string> MakeRecordedFolder(const RunRecord& record,
                                              const std::filesystem::path& data,
                                              const std::filesystem::path& folder);
// Replays in a temporary folder of its own, removed afterwards. Throws std::runtime_error when
// the folder cannot be made.
ReplayResult Replay(const RunRecord& record, const ReplayOptions& options,
                    const RecordedProgram& program);
// The record's claims, up to event `until` (0: all).
std::vector<RecordEvent> RecordClaims(const RunRecord& record, std::size_t until = 0);
// Where the replay first differs from what the record claims, in words; nothing when it gives
// exactly that.
std::optional<std::string> FirstDifference(const RunRecord& record, const ReplayResult& result,
                                           std::size_t until = 0);
// A claim as a line of words ("game JO 1200 BOB 350", "end 0").
std::string DescribeClaim(const RecordEvent& claim);

}  // namespace hosts
