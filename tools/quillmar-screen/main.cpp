// quillmar-screen: compiles a picture's text form into a screen image file, decompiles a file back
// into the same text, shows either in the terminal, and draws one as a PNG (png.cpp).
//
// Messages go to stderr after the program's name; the exit status is 0 for success, 1 for a
// failure and 2 for a bad command line.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/screen_image.h"
#include "pc/exit_status.h"
#include "pc/files.h"
#include "screen_text.h"
#include "tool_io.h"

#ifndef QUILLMAR_VERSION
#define QUILLMAR_VERSION "unknown"
#endif

int PngCommand(int argc, char** argv);  // png.cpp

namespace {

// The text form of a picture is some 20 KB, with a trailer at most a few hundred; a file far
// larger is no picture of either form.
constexpr std::size_t kLargestText = 1u << 20;

constexpr std::string_view kHelp =
    "Usage: quillmar-screen compile TEXT [OUT | -o OUT]\n"
    "       quillmar-screen decompile FILE [OUT | -o OUT]\n"
    "       quillmar-screen show [--mono] FILE\n"
    "       quillmar-screen png FILE OUT.png [--mono] [--scale N]\n"
    "Quillmar screen images (QUILLMAR.SCR, QUILLMAR.OPN) and their text form.\n"
    "\n"
    "Commands:\n"
    "  compile    the text form to a screen image file\n"
    "  decompile  a screen image file to its text form (the standard output\n"
    "             without OUT)\n"
    "  show       a file of either form in this terminal, in colour; plain text\n"
    "             when the output is no terminal or NO_COLOR is set\n"
    "  png        draw it as the VGA does, into a PNG file\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  write FILE (a link is followed; a device or FIFO is\n"
    "                     written as it is)\n"
    "      --mono         show: as on a monochrome display\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a failure (bad input, a file not read or written),\n"
    "2 a bad command line.\n";

const tool_io::Tool kTool("quillmar-screen");
using tool_io::Shown;

void Say(std::string_view message) {
  kTool.Say(message);
}
int Usage(std::string_view problem) {
  return kTool.Usage(problem);
}

// The file's bytes, read no further than `limit`; a longer file is refused as `what` is not.
std::optional<std::string> ReadInput(const std::string& path, std::size_t limit,
                                     std::string_view what) {
  return kTool.Read(path, limit, what);
}

int Report(const std::string& path, const screen_text::Error& e) {
  Say(e.line > 0 ? Shown(path) + ":" + std::to_string(e.line) + ": " + e.message
                 : Shown(path) + ": " + e.message);
  return pc::kExitFailure;
}

bool WriteOutput(const std::string& path, std::string_view text) {
  return kTool.Write(path, text);
}

// A screen image file, refused when its header says it is none.
std::optional<screen_text::Picture> ReadImageFile(const std::string& path) {
  const auto bytes = ReadInput(path, screen_text::kLargestFile, "a screen image file");
  if (!bytes) return std::nullopt;
  if (bytes->empty() || static_cast<std::uint8_t>((*bytes)[0]) != screen_text::kMarker) {
    if (screen_text::LooksLikeText(*bytes)) {
      Say(Shown(path) + ": this is the text form of a picture; compile makes the file of it");
    } else {
      Say(Shown(path) + ": not a screen image file (it does not begin with the byte FD)");
    }
    return std::nullopt;
  }
  screen_text::Error error;
  auto picture = screen_text::FromFileBytes(*bytes, &error);
  if (!picture) Report(path, error);
  return picture;
}

// Either form, told apart by the first line of the text form.
std::optional<screen_text::Picture> ReadEitherForm(const std::string& path) {
  const auto bytes = ReadInput(path, kLargestText, "a picture");
  if (!bytes) return std::nullopt;
  screen_text::Error error;
  auto picture = screen_text::LooksLikeText(*bytes) ? screen_text::FromText(*bytes, &error)
                                                    : screen_text::FromFileBytes(*bytes, &error);
  if (!picture) Report(path, error);
  return picture;
}

bool WantsColour() {
  const char* no_colour = std::getenv("NO_COLOR");
  return isatty(STDOUT_FILENO) == 1 && !(no_colour && *no_colour);
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  // png reads its own command line.
  if (argc > 1 && std::string_view(argv[1]) == "png") return PngCommand(argc, argv);

  const option long_options[] = {{"output", required_argument, nullptr, 'o'},
                                 {"mono", no_argument, nullptr, 'm'},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  std::string output;
  bool mono = false;
  bool given_output = false;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:hV", long_options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        return WriteOutput("", kHelp) ? pc::kExitOk : pc::kExitFailure;
      case 'V':
        return WriteOutput("", "quillmar-screen " QUILLMAR_VERSION "\n") ? pc::kExitOk
                                                                         : pc::kExitFailure;
      case 'o':
        output = optarg;
        given_output = true;
        break;
      case 'm':
        mono = true;
        break;
      case ':':
        return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return Usage(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (optind >= argc) return Usage("no command");
  const std::string command = argv[optind];
  if (mono && command != "show") return Usage("--mono goes with show");
  std::vector<std::string> files(argv + optind + 1, argv + argc);
  // OUT may also follow the input, as it always could.
  if ((command == "compile" || command == "decompile") && files.size() == 2 && !given_output) {
    output = files.back();
    files.pop_back();
  }
  if (command == "compile") {
    if (files.size() != 1 || output.empty()) return Usage("compile takes TEXT and OUT");
    const auto text = ReadInput(files[0], kLargestText, "the text form of a picture");
    if (!text) return pc::kExitFailure;
    screen_text::Error error;
    const auto picture = screen_text::FromText(*text, &error);
    if (!picture) return Report(files[0], error);
    return WriteOutput(output, screen_text::ToFileBytes(*picture)) ? pc::kExitOk : pc::kExitFailure;
  }
  if (command == "decompile") {
    if (files.size() != 1) return Usage("decompile takes one screen image file");
    const auto picture = ReadImageFile(files[0]);
    if (!picture) return pc::kExitFailure;
    return WriteOutput(output, screen_text::ToText(*picture)) ? pc::kExitOk : pc::kExitFailure;
  }
  if (command == "show") {
    if (files.size() != 1 || given_output) return Usage("show takes one file");
    auto picture = ReadEitherForm(files[0]);
    if (!picture) return pc::kExitFailure;
    if (mono) data::MonoConvert(picture->image, static_cast<int>(pc::kCells));
    const std::string out =
        WantsColour() ? screen_text::ToAnsi(*picture) : screen_text::ToPlain(*picture);
    return WriteOutput("", out) ? pc::kExitOk : pc::kExitFailure;
  }
  return Usage("unknown command " + command);
}
