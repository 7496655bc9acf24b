// The reader of a run's record on any text. It refuses or reads without fault, within its
// bounds; what it reads, written again, reads back the same and writes the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "hosts/common/run_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  hosts::RecordError error;
  const auto record = hosts::ParseRecord(text, &error);
  if (!record) {
    FUZZ_REQUIRE(!error.message.empty());
    return 0;
  }
  FUZZ_REQUIRE(record->files.size() == std::size(hosts::kRecordedDataFiles));
  FUZZ_REQUIRE(!record->order || record->order->size() <= hosts::kRecordOrderLimit);
  const std::string written = hosts::FormatRecord(*record);
  const auto again = hosts::ParseRecord(written, &error);
  FUZZ_REQUIRE(again);
  FUZZ_REQUIRE(again->words == record->words && again->game_version == record->game_version);
  FUZZ_REQUIRE(again->files == record->files && again->cursor == record->cursor);
  FUZZ_REQUIRE(again->order == record->order && again->table_file == record->table_file);
  FUZZ_REQUIRE(again->events == record->events);
  FUZZ_REQUIRE(hosts::FormatRecord(*again) == written);
  return 0;
}
