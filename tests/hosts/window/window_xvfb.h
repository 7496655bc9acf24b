// The real quillmar program in a window on an X server of its own (Xvfb), for end-to-end tests:
// keys typed with xdotool, the window's pixels read with xwd, and what the window host last
// presented read from its trace (QUILLMAR_WINDOW_TRACE). Tests wait for screens, never for a
// fixed time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pc/video.h"

namespace window_xvfb {

inline constexpr std::chrono::seconds kLimit{30};

// Whether Xvfb, xdotool, xwd and ImageMagick's convert are all installed; else why not.
std::optional<std::string> MissingTools();

// An X server on a display number nobody uses, with one screen of the given size.
class Xvfb {
 public:
  Xvfb(int width, int height);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }
  // The server goes away, as at the end of a desktop session.
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The least of a window manager, on a thread of its own: maps windows, grants the sizes asked for,
// and makes a window full screen when it asks as desktops expect (_NET_WM_STATE_FULLSCREEN).
class FullScreenManager {
 public:
  explicit FullScreenManager(const std::string& display);
  ~FullScreenManager();
  FullScreenManager(const FullScreenManager&) = delete;
  FullScreenManager& operator=(const FullScreenManager&) = delete;
  bool running() const { return running_; }

 private:
  void Run();
  void* x_ = nullptr;  // the Display
  std::atomic<bool> stop_{false};
  bool running_ = false;
  std::thread thread_;
};

// One screen as the window host presented it.
struct Presented {
  pc::ScreenImage page{};
  pc::Cursor cursor;
  bool text_shown = true;
  bool cursor_shown = true;
  std::uint32_t number = 0;
  std::string Row(int row) const;  // as text, code page 437 bytes above 127 as '?'
  bool RowHas(int row, const std::string& text) const {
    return Row(row).find(text) != std::string::npos;
  }
};

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

class WindowGame {
 public:
  // `host` is QUILLMAR_HOST for the game; empty leaves it unset, for the game to choose.
  // `environment` adds variables (NAME=VALUE) to the game's.
  WindowGame(const Xvfb& x, const std::filesystem::path& folder, const std::string& host = "window",
             const std::vector<std::string>& environment = {});
  ~WindowGame();  // a program still running is killed
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  bool started() const { return pid_ > 0 && !window_.empty(); }
  pid_t pid() const { return pid_; }
  const std::filesystem::path& trace() const { return trace_; }

  std::optional<Presented> Last() const;
  // Waits until the last presented screen satisfies `done`.
  bool WaitFor(const std::function<bool(const Presented&)>& done,
               std::chrono::seconds limit = kLimit);
  // Waits for that screen with the game waiting for a key and nothing else.
  bool WaitForPrompt(const std::function<bool(const Presented&)>& done,
                     std::chrono::seconds limit = kLimit);
  // Where the game waits for a key and nothing else, if it does: the prompt's name
  // (pc::PromptName) and the number of the machine's wait.
  struct KeyWait {
    std::string prompt;
    std::uint64_t wait = 0;
  };
  std::optional<KeyWait> WaitingAt() const;
  // xdotool key with these key names (a, shift+a, Caps_Lock, Return, alt+Return, ...).
  bool Key(const std::string& keys) const;
  bool Resize(int width, int height) const;
  // What a window manager's close button does: WM_DELETE_WINDOW sent to the window.
  bool Close() const;
  // Another client destroys the game's window, as a misbehaving tool might.
  bool Destroy() const;
  // The width and height of the icon the window gives the desktop (_NET_WM_ICON), if any.
  std::optional<std::pair<long, long>> IconSize() const;
  // The window's pixels.
  std::optional<Image> Shot() const;
  // A screenshot with the screens presented just before and just after it: at most one present
  // came between them, so the shot (which the X server takes in one piece) shows one of the two.
  bool ShotBetween(Image& shot, Presented& before, Presented& after) const;
  // Waits for the program to end; its exit status (128 + signal when a signal ended it).
  std::optional<int> WaitForExit(std::chrono::seconds limit = kLimit);

 private:
  std::string Run(const std::string& command) const;  // a shell command on this display

  // Whether the program has ended (its status kept for WaitForExit).
  bool Ended();

  std::string display_;
  std::filesystem::path trace_;
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string window_;  // the X window id
};

// What the window should show for a screen: the renderer's picture scaled and placed as the
// window host places it in a window of this size, black around it.
Image Expected(const Presented& screen, int width, int height);

// The number of pixels where two images differ (all of them when the sizes differ).
std::size_t Differences(const Image& a, const Image& b);

}  // namespace window_xvfb
