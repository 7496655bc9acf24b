// The saved cursor (QUILLMAR.CFG) and the stored order (QUILLMAR.QUE) as any bytes, read the way a
// run starts: the order is resumed only when it is whole and the cursor leaves a game's worth of
// questions, else a new one is shuffled and both files are rewritten, keeping their later bytes.
// The cursor an end of game saves is the one the next start reads.
//
// Input: the bank's count (two bytes), flags (bit 0: no QUILLMAR.CFG, bit 1: no QUILLMAR.QUE,
// bit 2: no QUILLMAR.ANS), the shuffle's seed, QUILLMAR.CFG as a block (two length bytes, then the
// bytes) and QUILLMAR.QUE as the rest.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "data/question_bank.h"
#include "data/question_order.h"
#include "fuzz_support.h"
#include "hosts/headless/headless_pc.h"
#include "pc/files.h"

namespace {

constexpr int kLargestShuffle = 50;  // shuffles of larger banks take long and add nothing here

std::string Bytes16(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  fuzz::Input in(bytes, size);
  int count = static_cast<std::int16_t>(in.Word());
  if (count >= data::kMinQuestions && count <= data::kMaxQuestions) {
    count = data::kMinQuestions +
            (count - data::kMinQuestions) % (kLargestShuffle - data::kMinQuestions + 1);
  }
  const std::uint8_t flags = in.Byte();
  const std::uint8_t seed = in.Byte();
  const std::string cfg(in.Block());
  const std::string que(in.Rest());

  const fuzz::ScratchFolder& folder = fuzz::Scratch();
  auto put = [&](std::string_view name, bool missing, std::string_view content) {
    if (missing) {
      folder.Remove(name);
    } else {
      folder.Write(name, content);
    }
  };
  put(data::kCursorFile, flags & 1, cfg);
  put(data::kOrderFile, flags & 2, que);
  put(data::kBankFile, flags & 4, Bytes16(count));

  hosts::HeadlessPc pc(folder.path());
  console::Console con(pc.machine());
  data::QuestionOrder q;
  data::Random random;
  random.FixSeed(seed);
  try {
    data::LoadCursor(con, q);
    data::PrepareQuestionOrder(con, q, random);
  } catch (const data::MissingDataFile& missing) {
    FUZZ_REQUIRE((missing.name == data::kCursorFile && (flags & 1)) ||
                 (missing.name == data::kOrderFile && (flags & 2)) ||
                 (missing.name == data::kBankFile && (flags & 4)));
    return 0;
  } catch (const pc::RunEnd& end) {
    // Only a bank the game cannot play ends the run here.
    FUZZ_REQUIRE(count < data::kMinQuestions || count > data::kMaxQuestions);
    FUZZ_REQUIRE(end.status == pc::kFileErrorStatus);
    return 0;
  }
  FUZZ_REQUIRE(q.count == count);
  FUZZ_REQUIRE(data::IsPermutation(q));
  const int saved =
      cfg.size() >= 2
          ? static_cast<std::int16_t>(static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(cfg[0]) | (static_cast<std::uint8_t>(cfg[1]) << 8)))
          : static_cast<std::int16_t>(cfg.empty() ? 0 : static_cast<std::uint8_t>(cfg[0]));
  FUZZ_REQUIRE(q.saved_cursor == saved);
  const std::string cfg_after = folder.Read(data::kCursorFile);
  const std::string que_after = folder.Read(data::kOrderFile);
  const std::size_t order_bytes = 4 * static_cast<std::size_t>(count);
  data::QuestionOrder stored;
  stored.count = static_cast<std::int16_t>(count);
  data::DecodeOrder(std::span(reinterpret_cast<const std::uint8_t*>(que.data()), que.size()),
                    stored);
  if (data::ShouldResume(static_cast<std::int16_t>(saved), stored.count) &&
      data::IsPermutation(stored)) {
    // Resumed: the stored order from the saved cursor, and nothing written.
    FUZZ_REQUIRE(q.cursor == saved && q.order == stored.order);
    FUZZ_REQUIRE(cfg_after == cfg && que_after == que);
  } else {
    // Rebuilt: the new order and cursor are at the start of their files, the rest is kept.
    FUZZ_REQUIRE(q.cursor == 1);
    const auto encoded = data::EncodeOrder(q);
    FUZZ_REQUIRE(que_after.size() == std::max(que.size(), order_bytes));
    FUZZ_REQUIRE(que_after.compare(0, order_bytes, std::string(encoded.begin(), encoded.end())) ==
                 0);
    FUZZ_REQUIRE(que_after.substr(order_bytes) ==
                 (que.size() > order_bytes ? que.substr(order_bytes) : std::string()));
    FUZZ_REQUIRE(cfg_after.size() == std::max<std::size_t>(cfg.size(), 2));
    FUZZ_REQUIRE(cfg_after.compare(0, 2, Bytes16(1)) == 0);
    FUZZ_REQUIRE(cfg_after.substr(2) == (cfg.size() > 2 ? cfg.substr(2) : std::string()));
  }
  for (int c = q.cursor; c < q.cursor + 40; ++c) {
    data::QuestionOrder at = q;
    at.cursor = static_cast<std::int16_t>(c);
    FUZZ_REQUIRE(at.Current() >= 1 && at.Current() <= count);
  }

  // A game later: the cursor it saves is read back at the next start.
  q.cursor = static_cast<std::int16_t>(q.cursor + 40);
  data::SaveCursor(con, q);
  data::QuestionOrder next;
  data::LoadCursor(con, next);
  FUZZ_REQUIRE(next.saved_cursor == q.cursor);
  return 0;
}
