// The game in a web page: the page has put the supplied files in /supplied and the browser's
// stored game folder at /game before this runs. The words of the command line are the page's
// (its address can give them). Every run is recorded in the page's memory, for the player to
// download and send with a report.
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
#include "hosts/common/run_record.h"
#include "hosts/vga/font.h"
#include "pc/dos.h"
#include "pc/files.h"
#include "pc/machine.h"
#include "pc/prompt.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

extern "C" void quillmar_run_ended(int status, const char* report);
extern "C" void quillmar_import_done(int taken, const char* message);
extern "C" void quillmar_key_wait(int number, const char* prompt, int timed,
                                  const std::uint8_t* screen);

namespace {

constexpr const char* kSupplied = "/supplied";
constexpr const char* kFolder = "/game";
// A file of saved scores the player chose, put here by the page for this start.
constexpr const char* kImport = "/import/folder.txt";
// The record of the run: in the page's memory, apart from the player's folder, and lost with the
// page; the page reads it from here for its download.
constexpr const char* kRecordFolder = "/record";
constexpr const char* kRecord = "/record/quillmar-record.txt";

// The recorder of the page's run. The page also hears of every wait for a key, numbered as a
// replay numbers them, with the screen the program waits at (what its tests compare with the
// replay's screens), and of the screen the run ends on.
class PageRecorder final : public hosts::RunRecorder {
 public:
  PageRecorder(const pc::Machine& machine, const std::string& words)
      : RunRecorder(kRecord, QUILLMAR_VERSION, words,
                    machine.video.adapter.IsMonochromeController(), machine.dos.folder()),
        machine_(machine) {}

  void KeyWait(std::uint64_t wait, pc::Prompt prompt, bool timed) override {
    RunRecorder::KeyWait(wait, prompt, timed);
    Tell(std::string(pc::PromptName(prompt)), timed);
  }

  void Ended(int status) {
    End(status);
    Tell("end", false);
  }

 private:
  void Tell(const std::string& name, bool timed) {
    ++key_waits_;
    quillmar_key_wait(key_waits_, name.c_str(), timed ? 1 : 0, machine_.video.page0.data());
  }

  const pc::Machine& machine_;
  int key_waits_ = 0;
};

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
  // The record starts from the folder as the run finds it, before anything is read. One that
  // cannot be made leaves the game to play without it.
  std::error_code made;
  std::filesystem::create_directories(kRecordFolder, made);
  std::unique_ptr<PageRecorder> recorder;
  if (!made) recorder = std::make_unique<PageRecorder>(machine, command_line);
  if (recorder && !recorder->error()) machine.observer = recorder.get();
  const auto finish = [&](int status) {
    machine.observer = nullptr;
    machine.Pump();  // the last screen stays on the page
    if (recorder && !recorder->error()) recorder->Ended(status);
  };
  auto state = std::make_unique<game::GameState>(machine);
  try {
    game::RunQuillmar(*state, command_line);  // a missing data file ends on its own screen
  } catch (const pc::RunEnd& end) {
    finish(end.status);
    quillmar_run_ended(end.status, end.report.c_str());
    return end.status;
  } catch (const std::exception&) {
    finish(1);
    throw;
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
