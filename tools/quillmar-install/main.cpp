// quillmar-install: fills a game folder with the files the game is supplied with (pictures,
// question bank, manual page) and starts a fresh question order there. A player's own files
// (QUILLMAR.CFG, QUILLMAR.QUE, QUILLMAR.WIN, QUILLMAR.WRX) are kept unless --reset is given. Without a folder it
// sets up the player's own one, which the game also makes by itself on its first start. The work
// is the game's own set-up (pc::Dos::SetUpFolder), so every file goes through the file layer.
#include <getopt.h>
#include <grp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/dos.h"
#include "pc/exit_status.h"
#include "pc/files.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: quillmar-install [OPTION]... [FOLDER]\n"
    "Fills FOLDER with the game's pictures, question bank and manual page, and,\n"
    "where they are missing, a fresh QUILLMAR.CFG and an empty QUILLMAR.QUE.\n"
    "Without FOLDER it sets up your own game folder, $XDG_DATA_HOME/quillmar or\n"
    "else ~/.local/share/quillmar, which the game plays in from any folder (and\n"
    "makes by itself when it is missing). A player's QUILLMAR.CFG, QUILLMAR.QUE\n"
    "and high scores (QUILLMAR.WIN, and QUILLMAR.WRX of the relaxed pace) are\n"
    "kept unless --reset is given.\n"
    "\n"
    "  -s, --shared GROUP  set the folder up for GROUP to share: the folder\n"
    "                      setgid and of GROUP, every game file group-writable\n"
    "  -r, --reset         a fresh question order, and the high scores forgotten\n"
    "  -d, --data DIR      take the supplied files from DIR\n"
    "  -q, --quiet         say nothing unless something is wrong\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n";

void Error(const std::string& message) {
  std::fprintf(stderr, "quillmar-install: %s\n", message.c_str());
}

int UsageError(const std::string& message) {
  Error(message);
  std::fputs("Try 'quillmar-install --help' for more information.\n", stderr);
  return pc::kExitUsage;
}

// What was written to standard output, flushed and checked: status 0 only when it all went out.
int Flushed() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Error(std::string("cannot write to the standard output: ") + std::strerror(errno));
    return pc::kExitFailure;
  }
  return pc::kExitOk;
}

// A group by name, or by number.
std::optional<gid_t> GroupNamed(const std::string& name) {
  if (const struct group* found = ::getgrnam(name.c_str())) return found->gr_gid;
  char* end = nullptr;
  errno = 0;
  const unsigned long number = std::strtoul(name.c_str(), &end, 10);
  if (!name.empty() && *end == '\0' && errno == 0 && number < static_cast<gid_t>(-1))
    return static_cast<gid_t>(number);
  return std::nullopt;
}

const char* Said(pc::SetUpStep::Action action) {
  switch (action) {
    case pc::SetUpStep::kSupplied:
      return "supplied ";
    case pc::SetUpStep::kUnchanged:
      return "current  ";
    case pc::SetUpStep::kFresh:
      return "fresh    ";
    case pc::SetUpStep::kKept:
      return "kept     ";
    case pc::SetUpStep::kNoBank:
      return "note     ";
    case pc::SetUpStep::kShared:
      return "shared   ";
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {{"shared", required_argument, nullptr, 's'},
                                    {"reset", no_argument, nullptr, 'r'},
                                    {"data", required_argument, nullptr, 'd'},
                                    {"quiet", no_argument, nullptr, 'q'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  pc::FolderSetUp how;
  bool quiet = false;
  std::string data;
  std::string group_name;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":s:rd:qhV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 's':
        group_name = optarg;
        break;
      case 'r':
        how.reset = true;
        break;
      case 'd':
        data = optarg;
        break;
      case 'q':
        quiet = true;
        break;
      case 'h':
        std::fputs(kUsage, stdout);
        return Flushed();
      case 'V':
        std::printf("quillmar-install %s\n", QUILLMAR_VERSION);
        return Flushed();
      case ':':
        return UsageError(std::string("option '") + argv[optind - 1] + "' needs a value");
      default:
        if (optopt != 0) return UsageError(std::string("unknown option '-") + char(optopt) + "'");
        return UsageError(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (argc - optind > 1) return UsageError("one folder only");
  if (!group_name.empty()) {
    how.shared_group = GroupNamed(group_name);
    if (!how.shared_group) return UsageError("no group named '" + group_name + "'");
  }

  std::filesystem::path folder;
  bool own = false;
  if (optind < argc) {
    folder = argv[optind];
    if (folder.empty()) return UsageError("the folder name is empty");
  } else {
    own = true;
    folder = pc::Dos::PlayerFolder();
    if (folder.empty()) return UsageError("HOME is not set; name the folder to set up");
  }
  const std::filesystem::path supplied =
      data.empty() ? pc::Dos::SuppliedDataFolder() : std::filesystem::path(data);
  if (supplied.empty()) {
    Error(
        "the supplied files were not found (in a build folder: make play; otherwise install "
        "the game again, or name them with --data)");
    return pc::kExitFailure;
  }

  pc::LockWaitOnStderr lock_wait("quillmar-install");
  how.lock_wait = &lock_wait;
  const pc::SetUpResult result = pc::Dos::SetUpFolder(folder, supplied, how);
  if (!quiet) {
    for (const pc::SetUpStep& step : result.steps) {
      if (step.action == pc::SetUpStep::kNoBank) {
        std::printf("note      no question bank in %s yet; the game will say it is not installed\n",
                    pc::PrintableName(supplied.native()).c_str());
        continue;
      }
      const std::filesystem::path shown =
          step.action == pc::SetUpStep::kShared ? folder : folder / step.name;
      std::printf("%s %s\n", Said(step.action), pc::PrintableName(shown.native()).c_str());
    }
  }
  if (result.error) {
    Error(result.error->Message());
    return pc::kExitFailure;
  }
  if (!quiet) {
    const std::string name = pc::PrintableName(folder.native());
    if (own) {
      std::puts("Ready: start the game with  quillmar  from any folder that holds no game files.");
    } else if (how.shared_group) {
      std::printf("Ready: each player of the group starts the game with  cd %s && quillmar\n",
                  name.c_str());
    } else {
      std::printf("Ready: start the game with  cd %s && quillmar\n", name.c_str());
    }
  }
  return Flushed();
}
