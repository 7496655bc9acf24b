// quillmar-web-reference: the renderer's own picture of the title screen, for the page's canvas to
// be compared with. The game runs on the headless PC in a fresh game folder made from the supplied
// files until it waits for the first key; its video memory is then drawn with blinking text shown
// and without the cursor, as the page's picture holds it, into a binary PPM file.
//
//   quillmar-web-reference SUPPLIED_DIR FOLDER OUT.ppm
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/main_sequence.h"
#include "hosts/headless/headless_pc.h"
#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "pc/dos.h"
#include "pc/files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: quillmar-web-reference SUPPLIED_DIR FOLDER OUT.ppm\n", stderr);
    return 2;
  }
  try {
    const pc::SetUpResult set_up = pc::Dos::SetUpFolder(argv[2], argv[1], pc::FolderSetUp{});
    if (set_up.error) {
      std::fprintf(stderr, "quillmar-web-reference: %s\n", set_up.error->Message().c_str());
      return 1;
    }
    const hosts::vga::Font font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
    hosts::HeadlessPc pc(argv[2]);
    auto state = std::make_unique<game::GameState>(pc.machine());
    try {
      game::RunQuillmar(*state, "");
    } catch (const hosts::HeadlessStall&) {
      // The title waits for its key: the screen to draw.
    }
    std::vector<std::uint8_t> rgb(hosts::vga::kImageBytes);
    const pc::VideoMemory& video = pc.machine().video;
    hosts::vga::Render(video.page0, video.cursor, hosts::BlinkPhase{true, false}, font, rgb);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out << "P6\n" << hosts::vga::kWidth << ' ' << hosts::vga::kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "quillmar-web-reference: cannot write %s\n", argv[3]);
      return 1;
    }
    return 0;
  } catch (const pc::RunEnd& end) {
    std::fprintf(stderr, "quillmar-web-reference: the game ended (%d) before its title: %s\n",
                 end.status, end.report.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillmar-web-reference: %s\n", e.what());
  }
  return 1;
}
