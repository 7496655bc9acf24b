// The game in a web page: the page has put the supplied files in /supplied and the browser's
// stored game folder at /game before this runs. The words of the command line are the page's
// (its address can give them).
#include <emscripten.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/browser/browser_host.h"
#include "hosts/browser/folder_transfer.h"
#include "hosts/vga/font.h"
#include "pc/dos.h"
#include "pc/files.h"
#include "pc/machine.h"

extern "C" void quillmar_run_ended(int status, const char* report);
extern "C" void quillmar_import_done(int taken, const char* message);

namespace {

constexpr const char* kSupplied = "/supplied";
constexpr const char* kFolder = "/game";
// A file of saved scores the player chose, put here by the page for this start.
constexpr const char* kImport = "/import/folder.txt";

// Takes the chosen file into the folder, when there is one, and tells the page how that went.
void TakeImport() {
  std::error_code error;
  if (!std::filesystem::exists(kImport, error)) return;
  std::vector<std::uint8_t> bytes;
  const auto read = pc::TryReadFile(kImport, hosts::kTransferLimit + 1, bytes);
  std::filesystem::remove(kImport, error);
  const hosts::TransferResult result =
      read ? hosts::TransferResult{false, "Nothing was taken: " + read->Message() + "."}
           : hosts::ImportFolder(
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                 kFolder);
  quillmar_import_done(result.taken ? 1 : 0, result.message.c_str());
}

int Play(const std::string& command_line) {
  // The browser's folder is the player's own: brought up to date from the supplied files at every
  // visit as an installed game's own folder is, keeping the cursor, the order and the high scores.
  const pc::SetUpResult set_up = pc::Dos::SetUpFolder(kFolder, kSupplied, pc::FolderSetUp{});
  if (set_up.error) {
    quillmar_run_ended(1, ("quillmar: " + set_up.error->Message() + "\n").c_str());
    return 1;
  }
  TakeImport();
  hosts::BrowserHost host(hosts::vga::LoadFont(std::string(kSupplied) + "/default8x16.psf"));
  pc::Machine machine(host, pc::Dos(kFolder));
  host.Attach(machine);
  auto state = std::make_unique<game::GameState>(machine);
  try {
    game::RunQuillmar(*state, command_line);  // a missing data file ends on its own screen
  } catch (const pc::RunEnd& end) {
    machine.Pump();  // the last screen stays on the page
    quillmar_run_ended(end.status, end.report.c_str());
    return end.status;
  }
  return 0;  // not reached: a run ends only by throwing RunEnd
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Play(game::JoinArguments(argc, argv));
  } catch (const std::exception& e) {
    quillmar_run_ended(1, (std::string("quillmar: ") + e.what() + "\n").c_str());
    return 1;
  }
}
