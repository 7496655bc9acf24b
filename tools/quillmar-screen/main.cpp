// quillmar-screen: compiles a picture's text form into a screen image file, decompiles a file back
// into the same text, and shows either in the terminal.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "data/screen_image.h"
#include "screen_text.h"

namespace {

constexpr const char* kUsage =
    "Usage: quillmar-screen compile TEXT OUT    text form to a screen image file\n"
    "       quillmar-screen decompile FILE [OUT] screen image file to its text form\n"
    "       quillmar-screen show [--mono] FILE   show a file (either form) in this terminal;\n"
    "                                            --mono as on a monochrome display\n"
    "       quillmar-screen png FILE OUT.png [--mono] [--scale N]   draw it as the VGA does\n";

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

int Report(const std::string& path, const screen_text::Error& e) {
  if (e.line > 0) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), e.line, e.message.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), e.message.c_str());
  }
  return 1;
}

int CannotRead(const std::string& path) {
  std::fprintf(stderr, "quillmar-screen: cannot read %s\n", path.c_str());
  return 1;
}

std::optional<screen_text::Picture> Load(const std::string& path, int& status) {
  const auto bytes = ReadWhole(path);
  if (!bytes) {
    status = CannotRead(path);
    return std::nullopt;
  }
  screen_text::Error error;
  auto picture = screen_text::LooksLikeText(*bytes) ? screen_text::FromText(*bytes, &error)
                                                    : screen_text::FromFileBytes(*bytes, &error);
  if (!picture) status = Report(path, error);
  return picture;
}

}  // namespace

int PngCommand(int argc, char** argv);  // png.cpp

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (command == "png") return PngCommand(argc, argv);
  int status = 0;
  if (command == "compile" && argc == 4) {
    const auto text = ReadWhole(argv[2]);
    if (!text) return CannotRead(argv[2]);
    screen_text::Error error;
    const auto picture = screen_text::FromText(*text, &error);
    if (!picture) return Report(argv[2], error);
    if (!WriteWhole(argv[3], screen_text::ToFileBytes(*picture))) {
      std::fprintf(stderr, "quillmar-screen: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (command == "decompile" && (argc == 3 || argc == 4)) {
    const auto bytes = ReadWhole(argv[2]);
    if (!bytes) return CannotRead(argv[2]);
    screen_text::Error error;
    const auto picture = screen_text::FromFileBytes(*bytes, &error);
    if (!picture) return Report(argv[2], error);
    const std::string text = screen_text::ToText(*picture);
    if (argc == 3) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!WriteWhole(argv[3], text)) {
      std::fprintf(stderr, "quillmar-screen: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  }
  if (command == "show" && (argc == 3 || (argc == 4 && std::string(argv[2]) == "--mono"))) {
    auto picture = Load(argv[argc - 1], status);
    if (!picture) return status;
    if (argc == 4) data::MonoConvert(picture->image, static_cast<int>(pc::kCells));
    const std::string out = screen_text::ToAnsi(*picture);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
