/*
 * Starts the game as a child process on a private X server and gives tests the means to drive it
 * and read back what it shows. An Xvfb supplies the display name, WindowGame spawns the program
 * with that display and a trace folder in its environment, then looks up the window's id, which
 * the later window commands need. Input goes in through xdotool or Xlib, while state comes back by
 * polling the files in the trace folder, so waiting methods are loops over Last, WaitingAt and
 * Ended. Shot takes the real pixels, and Expected with Differences compares them with a picture
 * rendered from the traced screen. The server has to be up before a game is built on it, and a
 * FullScreenManager, where full screen is wanted, before the game asks for it.
 */
#include "window_xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "hosts/vga/font.h"
#include "hosts/vga/text_renderer.h"
#include "hosts/window/picture_fit.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace window_xvfb {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The pause between two looks at the trace or at the child process: it bounds how late a change is
// noticed and keeps the waiting loops from spinning.
constexpr auto kPoll = std::chrono::milliseconds(15);

// The shell's own lookup decides, by its exit status. The name goes into the command line
// unquoted, so it has to be a plain word.
bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

fs::path QuillmarPath() {
  const char* dir = std::getenv("QUILLMAR_BINARY_DIR");
  return fs::path(dir != nullptr ? dir : ".") / "apps" / "quillmar";
}

// A file that cannot be opened gives an empty string, which Last and WaitingAt take as nothing
// there yet.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The environment of this process without the variables that would choose another display,
// folder or host, plus `extra`, whose variables replace this process's of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  const auto replaced = [&](const std::string& v) {
    return std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
      // The comparison takes in the '=', so that "HOME=/x" replaces HOME but leaves HOMEPAGE
      // alone. Each entry of `extra` needs its '=': without one, npos + 1 wraps to 0, the empty
      // prefixes match and every variable would count as replaced.
      return v.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    });
  };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string v = *e;
    if (v.starts_with("DISPLAY=") || v.starts_with("WAYLAND_DISPLAY=") ||
        v.starts_with("QUILLMAR_") || v.starts_with("LSAN_OPTIONS=") || replaced(v)) {
      continue;
    }
    env.push_back(v);
  }
  // Added as they stand: two entries of the same name within `extra` both stay in the list.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// In a sanitizer build the game's leak check passes over what the D-Bus library keeps.
std::string Suppressions() {
  const char* source = std::getenv("QUILLMAR_SOURCE_DIR");
  return "LSAN_OPTIONS=suppressions=" + (fs::path(source != nullptr ? source : ".") / "tests" /
                                         "hosts" / "window" / "window_lsan.supp")
                                            .string();
}

// Builds the null-terminated array that the spawn calls take. The pointers lead into the strings
// themselves, so the vector must outlive the call and stay unchanged until then.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

}  // namespace

// Gives the first thing found lacking, so a test can skip itself with that reason; nullopt means
// that all of them are there.
std::optional<std::string> MissingTools() {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "convert"}) {
    if (!OnPath(tool)) return std::string(tool) + " is not installed";
  }
  if (!fs::exists(QuillmarPath())) return "no game program at " + QuillmarPath().string();
  if (!fs::exists(hosts::vga::DefaultFontPath())) return "no console font";
  return std::nullopt;
}

// Waits for the server's report before returning, since the newline-ended number tells both the
// display's name and that clients can connect. On any failure pid_ ends as -1 and running() is
// false.
Xvfb::Xvfb(int width, int height) {
  // Xvfb picks a free display number itself and writes it to the descriptor it is given.
  int report[2];
  if (pipe(report) != 0) return;
  // The write end is inherited under the same number, so its number can be passed as text: with
  // descriptor 4 and a 1024 by 768 screen the arguments hold "-displayfd 4" and "1024x768x24".
  std::vector<std::string> argv = {"Xvfb",
                                   "-displayfd",
                                   std::to_string(report[1]),
                                   "-nolisten",
                                   "tcp",
                                   "-screen",
                                   "0",
                                   std::to_string(width) + "x" + std::to_string(height) + "x24"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, report[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto args = Pointers(argv);
  // The call returns an error number and may leave pid_ with no useful value, hence the reset.
  if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed the server holds the last write end, so if it dies early the read below
  // sees end of file at once and does not wait out the limit.
  close(report[1]);
  std::string number;
  pollfd fd{report[0], POLLIN, 0};
  const auto end = Clock::now() + kLimit;
  while (pid_ > 0 && Clock::now() < end && number.find('\n') == std::string::npos) {
    // The short timeout lets the loop look at its deadline even when nothing arrives.
    if (poll(&fd, 1, 200) > 0) {
      char buffer[16];
      const ssize_t n = read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(report[0]);
  // Without the newline the digits may be only part of the number, so this counts as a failed
  // start; the child is ended and reaped.
  if (number.empty() || number.find('\n') == std::string::npos) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  // "99" and a newline become ":99".
  display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
  Stop();
}

// Can be called more than once: pid_ is -1 afterwards, so the destructor does nothing after an
// explicit stop. The wait reaps the child before its number is forgotten.
void Xvfb::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

namespace {
// Xlib's default handler ends the whole process on an error such as a request for a window that is
// already destroyed. The handler is set for the process, not for one connection.
int IgnoreXErrors(Display*, XErrorEvent*) {
  return 0;
}  // windows go away under our feet
}  // namespace

// All set-up on the connection happens here, before the thread starts; from then on the thread
// alone uses it, so the Display needs no locking. If the display cannot be opened, x_ stays null
// and running() false.
FullScreenManager::FullScreenManager(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return;
  x_ = x;
  XSetErrorHandler(IgnoreXErrors);
  const Window root = DefaultRootWindow(x);
  // Announced as the desktops' managers announce themselves, so that SDL asks for full screen.
  const Window check = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom supporting = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  // The property stands on the root and on the check window itself, both naming the check window;
  // clients compare the two to tell a live manager from one that left its mark behind. Xlib takes
  // format 32 data as C longs, which is the size of a Window here.
  XChangeProperty(x, root, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  XChangeProperty(x, check, supporting, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&check), 1);
  const char name[] = "test-wm";
  XChangeProperty(x, check, XInternAtom(x, "_NET_WM_NAME", False),
                  XInternAtom(x, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  const Atom supported[] = {XInternAtom(x, "_NET_WM_STATE", False),
                            XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False)};
  XChangeProperty(x, root, XInternAtom(x, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 2);
  // With the redirect, other clients' requests to map or configure top-level windows come to this
  // connection as events and are not carried out by the server, so Run has to grant them.
  XSelectInput(x, root, SubstructureRedirectMask | SubstructureNotifyMask);
  // The server has handled all of the above once this returns, so a game started after the
  // constructor finds the manager in place.
  XSync(x, False);
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

FullScreenManager::~FullScreenManager() {
  // The thread must be over before the connection it reads from is closed. It sees the flag within
  // about one poll timeout, 50 ms.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (x_ != nullptr) XCloseDisplay(static_cast<Display*>(x_));
}

void FullScreenManager::Run() {
  Display* x = static_cast<Display*>(x_);
  const Atom state = XInternAtom(x, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
  struct Saved {
    int x, y, width, height;
  };
  // Holds each full-screen window with its geometry from before; being in this list is also what
  // marks a window as full screen.
  std::vector<std::pair<Window, Saved>> saved;
  const int screen_width = DisplayWidth(x, DefaultScreen(x));
  const int screen_height = DisplayHeight(x, DefaultScreen(x));
  pollfd fd{ConnectionNumber(x), POLLIN, 0};
  while (!stop_) {
    // Asked before the poll because Xlib may already have read events into its own queue, and the
    // socket would then show nothing to wait for.
    if (XPending(x) == 0) {
      poll(&fd, 1, 50);
      continue;
    }
    XEvent e;
    XNextEvent(x, &e);
    if (e.type == MapRequest) {
      XMapWindow(x, e.xmaprequest.window);
    } else if (e.type == ConfigureRequest) {
      // Everything asked for is passed on; value_mask says which fields the client really set, and
      // the server ignores the others.
      XWindowChanges c{};
      c.x = e.xconfigurerequest.x;
      c.y = e.xconfigurerequest.y;
      c.width = e.xconfigurerequest.width;
      c.height = e.xconfigurerequest.height;
      c.border_width = e.xconfigurerequest.border_width;
      c.sibling = e.xconfigurerequest.above;
      c.stack_mode = e.xconfigurerequest.detail;
      XConfigureWindow(x, e.xconfigurerequest.window,
                       static_cast<unsigned>(e.xconfigurerequest.value_mask), &c);
    } else if (e.type == ClientMessage && e.xclient.message_type == state &&
               (static_cast<Atom>(e.xclient.data.l[1]) == full ||
                static_cast<Atom>(e.xclient.data.l[2]) == full)) {
      const Window w = e.xclient.window;
      const auto was =
          std::find_if(saved.begin(), saved.end(), [w](const auto& s) { return s.first == w; });
      const long action = e.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      // A first toggle finds no saved entry and switches on; the second finds one and switches
      // off. Adding to a window already full screen, or removing from one that is not, falls
      // through both branches, so the saved geometry is not overwritten with the full-screen one.
      const bool on = action == 1 || (action == 2 && was == saved.end());
      if (on && was == saved.end()) {
        // Read before the resize below, which would lose the size to go back to.
        XWindowAttributes a{};
        XGetWindowAttributes(x, w, &a);
        saved.push_back({w, {a.x, a.y, a.width, a.height}});
        // The manager writes the state property, and the client learns from it that its request
        // was granted.
        XChangeProperty(x, w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&full), 1);
        XMoveResizeWindow(x, w, 0, 0, static_cast<unsigned>(screen_width),
                          static_cast<unsigned>(screen_height));
      } else if (!on && was != saved.end()) {
        XDeleteProperty(x, w, state);
        XMoveResizeWindow(x, w, was->second.x, was->second.y,
                          static_cast<unsigned>(was->second.width),
                          static_cast<unsigned>(was->second.height));
        // Comes last, because erasing invalidates `was`.
        saved.erase(was);
      }
    }
    XFlush(x);
  }
}

// Rows and columns count from 1, and one character comes out per column, so a position found in
// the text is the column less one. A zero byte reads as a blank; byte 219 comes out as '?'.
std::string Presented::Row(int row) const {
  std::string text;
  for (int column = 1; column <= pc::kColumns; ++column) {
    const std::uint8_t c = page[pc::CellOffset(row, column)];
    text += c >= 32 && c < 127 ? static_cast<char>(c) : c == 0 ? ' ' : '?';
  }
  return text;
}

WindowGame::WindowGame(const Xvfb& x, const fs::path& folder, const std::string& host,
                       const std::vector<std::string>& environment)
    : display_(x.display()), trace_(folder / "trace") {
  // The folder must exist before the spawn, since the child's output.log is opened in it.
  fs::create_directories(trace_);
  std::vector<std::string> argv = {QuillmarPath().string()};
  std::vector<std::string> extra = {Suppressions(), "DISPLAY=" + display_, "QUILLMAR_AUDIO=off",
                                    "QUILLMAR_DIR=" + folder.string(),
                                    "QUILLMAR_WINDOW_TRACE=" + trace_.string()};
  if (!host.empty()) extra.push_back("QUILLMAR_HOST=" + host);
  extra.insert(extra.end(), environment.begin(), environment.end());
  std::vector<std::string> env = Environment(extra);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string log = (trace_ / "output.log").string();
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added: standard output is already the log here, so
  // errors go to the same file.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  auto args = Pointers(argv);
  auto envp = Pointers(env);
  if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0) return;
  // The window, once it is there and has shown its first picture.
  const auto end = Clock::now() + kLimit;
  // Ends when the window is found, the program ends or the limit passes; in the last two cases
  // window_ stays empty and started() is false.
  while (Clock::now() < end && window_.empty() && !Ended()) {
    if (Last()) window_ = Run("xdotool search --name '^Quillmar$' 2>/dev/null | head -n 1");
    // The id is pasted into later shell commands, where a newline left at its end would cut the
    // command in two.
    while (!window_.empty() && (window_.back() == '\n' || window_.back() == ' '))
      window_.pop_back();
    if (window_.empty()) std::this_thread::sleep_for(kPoll);
  }
  if (!window_.empty()) {
    // No window manager: the pointer over the window gives it the keyboard as well.
    Run("xdotool mousemove --window " + window_ + " 5 5 windowfocus --sync " + window_);
  }
}

// Once status_ is set the child has been reaped and its number may belong to another process, so
// nothing is sent to it. A result of 0 from the first waitpid means still running; a child that
// has just ended is reaped by that same call.
WindowGame::~WindowGame() {
  if (pid_ <= 0 || status_) return;
  if (waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Returns what the command printed and drops its exit status, so a failure shows as empty or short
// output. In a pipeline the DISPLAY assignment reaches the first program alone, so the one that
// talks to the X server has to come first.
std::string WindowGame::Run(const std::string& command) const {
  const std::string line = "DISPLAY=" + display_ + " " + command;
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::optional<Presented> WindowGame::Last() const {
  const std::string bytes = ReadAll(trace_ / "screen");
  // The trace holds the page, five cursor bytes, two flags and a four-byte number. Any other
  // length, as when there is no file yet or it is partly written, counts as no screen, and the
  // pollers try again.
  if (bytes.size() != pc::kScreenBytes + 7 + 4) return std::nullopt;
  Presented p;
  std::memcpy(p.page.data(), bytes.data(), pc::kScreenBytes);
  const auto* rest = reinterpret_cast<const std::uint8_t*>(bytes.data()) + pc::kScreenBytes;
  p.cursor = {rest[0], rest[1], rest[2], rest[3], rest[4] != 0};
  p.text_shown = rest[5] != 0;
  p.cursor_shown = rest[6] != 0;
  // The lowest byte comes first: 44, 1, 0, 0 give 44 + 256 = 300.
  p.number = static_cast<std::uint32_t>(rest[7] | rest[8] << 8 | rest[9] << 16 | rest[10] << 24);
  return p;
}

// `done` may be called many times on the same screen, and a screen replaced between two polls is
// not seen.
bool WindowGame::WaitFor(const std::function<bool(const Presented&)>& done,
                         std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    // The screen is looked at before the program's end, so the last picture of a game that has
    // just exited still counts.
    if (const auto p = Last(); p && done(*p)) return true;
    if (Ended()) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool WindowGame::WaitForPrompt(const std::function<bool(const Presented&)>& done,
                               std::chrono::seconds limit) {
  // Both conditions are tested in the same pass, so a matching screen without the marker keeps the
  // wait going.
  return WaitFor(
      [&](const Presented& p) { return done(p) && fs::exists(trace_ / "waiting-for-key"); }, limit);
}

// The marker reads as the prompt, a blank, the number and a newline. The newline is required as
// proof that the number is whole: "turn 12" without it might be the start of a longer one. With
// it, the prompt is "turn" and the wait 12; no digits after the blank gives nullopt.
std::optional<WindowGame::KeyWait> WindowGame::WaitingAt() const {
  const std::string text = ReadAll(trace_ / "waiting-for-key");
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos || !text.ends_with('\n')) return std::nullopt;
  KeyWait at{text.substr(0, blank), 0};
  const char* digits = text.c_str() + blank + 1;
  if (std::from_chars(digits, text.c_str() + text.size() - 1, at.wait).ec != std::errc()) {
    return std::nullopt;
  }
  return at;
}

// No window is named, so the keys go to the one with the focus, which the constructor gave to the
// game. Names separated by blanks are typed in turn. True means that xdotool succeeded, not that
// the game has read the key.
bool WindowGame::Key(const std::string& keys) const {
  return std::system(("DISPLAY=" + display_ + " xdotool key --delay 20 " + keys).c_str()) == 0;
}

bool WindowGame::Resize(int width, int height) const {
  return std::system(("DISPLAY=" + display_ + " xdotool windowsize --sync " + window_ + " " +
                      std::to_string(width) + " " + std::to_string(height))
                         .c_str()) == 0;
}

// Sends the message over a connection of its own. True says that the event was sent; whether the
// program then ends is for WaitForExit to tell.
bool WindowGame::Close() const {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(window_));
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // here the game.
  const Status sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event);
  XFlush(x);
  XCloseDisplay(x);
  return sent != 0;
}

bool WindowGame::Destroy() const {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return false;
  XDestroyWindow(x, static_cast<Window>(std::stoul(window_)));
  // Waits until the server has carried out the request, so the window is gone before the
  // connection closes.
  XSync(x, False);
  XCloseDisplay(x);
  return true;
}

// The property starts with the width and height, followed by the pixels, so two items are enough
// to read. Xlib hands out format 32 items as C longs even where those are 64 bits wide, hence the
// cast. The buffer is Xlib's and is freed even if the checks reject it.
std::optional<std::pair<long, long>> WindowGame::IconSize() const {
  Display* x = XOpenDisplay(display_.c_str());
  if (x == nullptr) return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<std::pair<long, long>> size;
  if (XGetWindowProperty(x, static_cast<Window>(std::stoul(window_)),
                         XInternAtom(x, "_NET_WM_ICON", False), 0, 2, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32 && count == 2) {
    const auto* values = reinterpret_cast<const long*>(data);
    size = std::pair{values[0], values[1]};
  }
  if (data != nullptr) XFree(data);
  XCloseDisplay(x);
  return size;
}

std::optional<Image> WindowGame::Shot() const {
  const std::string ppm = Run("xwd -silent -id " + window_ + " | convert xwd:- ppm:-");
  // P6, width, height, 255 (with # comments between them), one white space, then the pixels.
  Image image;
  std::size_t at = 0;
  int fields[4] = {0, 0, 0, 0};  // magic, width, height, maximum
  // For "P6", "1024 768" and "255" the fields end as 0, 1024, 768 and 255: the magic is checked
  // but not stored. `at` is left just behind the last digit.
  for (int& field : fields) {
    while (at < ppm.size() &&
           (std::isspace(static_cast<unsigned char>(ppm[at])) || ppm[at] == '#')) {
      if (ppm[at] == '#') {
        while (at < ppm.size() && ppm[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    if (&field == &fields[0]) {
      // Also catches empty output, as when the window could not be read.
      if (ppm.compare(at, 2, "P6") != 0) return std::nullopt;
      at += 2;
      continue;
    }
    const std::size_t begin = at;
    while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at]))) ++at;
    if (at == begin) return std::nullopt;
    field = std::stoi(ppm.substr(begin, at - begin));
  }
  image.width = fields[1];
  image.height = fields[2];
  // A maximum of 255 means one byte for each colour value, which the size below relies on.
  if (fields[3] != 255) return std::nullopt;
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
  // Steps over exactly one byte: skipping all white space could swallow pixels whose values look
  // like blanks.
  const std::size_t start = at + 1;
  if (ppm.size() < start + size) return std::nullopt;
  image.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
                   ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
  return image;
}

// Up to 50 tries; the three results are written on success alone. Numbers 7 and 8 around the shot
// are accepted, and the caller may find either screen in it; 7 and 9 are not, since the shot might
// show 8, which neither reading holds.
bool WindowGame::ShotBetween(Image& shot, Presented& before, Presented& after) const {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto first = Last();
    const auto image = Shot();
    const auto last = Last();
    if (first && image && last && last->number - first->number <= 1) {
      shot = *image;
      before = *first;
      after = *last;
      return true;
    }
  }
  return false;
}

// A child can be reaped once, so its status is kept: a second waitpid would fail and the program
// would seem to be still running. An end by signal 9 gives 128 + 9 = 137.
bool WindowGame::Ended() {
  if (status_) return true;
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

// Nullopt means that the limit passed; the program is left running, for the destructor to kill.
std::optional<int> WindowGame::WaitForExit(std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (Ended()) return status_;
    std::this_thread::sleep_for(kPoll);
  }
  return std::nullopt;
}

Image Expected(const Presented& screen, int width, int height) {
  // Loaded on the first call and kept for the later ones.
  static const hosts::vga::Font font = hosts::vga::LoadFont(hosts::vga::DefaultFontPath());
  std::vector<std::uint8_t> picture(hosts::vga::kImageBytes);
  hosts::vga::Render(screen.page, screen.cursor, {screen.text_shown, screen.cursor_shown}, font,
                     picture);
  const hosts::PictureRect rect = hosts::FitPicture(width, height);
  std::vector<std::uint8_t> scaled;
  hosts::ScalePicture(picture, rect.width, rect.height, scaled);
  // The pixels start as zeros, which is the black border; the loop below copies in just the rows
  // of the picture.
  Image image{width, height,
              std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
  for (int y = 0; y < rect.height; ++y) {
    // Offsets are counted in pixels and then multiplied by 3: with a width of 10 and the rectangle
    // at x 2, y 1, its first row starts at byte (1 * 10 + 2) * 3 = 36.
    std::memcpy(&image.rgb[(static_cast<std::size_t>(rect.y + y) * width + rect.x) * 3],
                &scaled[static_cast<std::size_t>(y) * rect.width * 3],
                static_cast<std::size_t>(rect.width) * 3);
  }
  return image;
}

std::size_t Differences(const Image& a, const Image& b) {
  // Images of different sizes have no matching pixels to compare, so the larger area stands for
  // the count: 640 by 400 against 800 by 600 gives 480000.
  if (a.width != b.width || a.height != b.height) {
    return static_cast<std::size_t>(std::max(a.width * a.height, b.width * b.height));
  }
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    // The comparison adds 1 for a pixel however many of its three colours differ.
    n += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
  }
  return n;
}

}  // namespace window_xvfb
