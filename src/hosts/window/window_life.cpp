// The window's life: SDL and the window opened and closed, the quitting signals, the clock, the
// sound output, and other programs run beside the window.
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hosts/vga/text_renderer.h"
#include "hosts/window/window_private.h"
#if QUILLMAR_HAVE_AUDIO
#endif

extern char** environ;

namespace hosts {
namespace {

// The signals that end the run: blocked in every thread of the process (SDL's and the sound
// output's threads start after the window host and inherit the mask) and taken by one thread with
// sigwait, which wakes the waiting game with an SDL event. No handler runs in the middle of SDL.
sigset_t QuitSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  return set;
}

// The X display went away under the game (the desktop session ended, the server stopped): the
// run ends as a hang-up ends it. Xlib ends the process as soon as this returns, so it ends it here,
// with the hang-up's status; the game talks to the display only in its waits, never in the middle
// of writing a file, and every file it writes is whole at all times.
int DisplayGone(void*) {
  _exit(128 + SIGHUP);
}

// The start of Xlib's XErrorEvent, whose layout its ABI fixes.
struct XErrorStart {
  int type;
  void* display;
  unsigned long resource;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
};
constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;
constexpr unsigned char kSendEvent = 25;

// An error the display reports about a request. Another client that destroyed the window takes
// the game's screen away as a hang-up does, and the run ends so; any other error ends it as Xlib
// would have, as a failure. Errors SDL expects go to handlers of its own, set around those calls.
// One SDL does not expect: it wakes its own wait with a message to the window, sent on a second
// connection of its own, and one sent as the wait ended may reach the server after the window
// has been closed (the two connections keep no order between them). The error only says that
// nobody was there to wake, and SDL reads it as it closes that connection, at the end.
int DisplayError(void*, XErrorStart* error) {
  if (error->error_code == kBadWindow && error->request_code == kSendEvent) return 0;
  if (error->error_code == kBadWindow || error->error_code == kBadDrawable) _exit(128 + SIGHUP);
  static constexpr char kSaid[] = "quillmar: the display reported an error\n";
  [[maybe_unused]] const ssize_t said = write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  _exit(1);
}

void SetDisplayHandlers(void* x11) {
  using Handler = int (*)(void*);
  using ErrorHandler = int (*)(void*, XErrorStart*);
  if (auto set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"))) {
    set(DisplayGone);
  }
  if (auto set = reinterpret_cast<ErrorHandler (*)(ErrorHandler)>(dlsym(x11, "XSetErrorHandler"))) {
    set(DisplayError);
  }
}

// Before SDL opens the display: SDL keeps the error handler it finds and puts it back before it
// closes its connections, so that the errors read then come here too. The library stays loaded
// until SDL is done with it (the handle is kept).
void* HandleDisplayErrors() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 != nullptr) SetDisplayHandlers(x11);
  return x11;
}

// Once SDL has opened the display: its own handlers are replaced by ours.
void OnDisplayGone() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);  // only when SDL has loaded it
  if (x11 == nullptr) return;
  SetDisplayHandlers(x11);
  dlclose(x11);
}

// The largest whole scale of the 720 x 540 picture that fits on the desktop, for the first size.
int FirstScale(const SdlLibrary& sdl) {
  SDL_Rect usable{};
  if (sdl.GetDisplayUsableBounds(0, &usable) != 0) return 1;
  // Room for the window's frame.
  const int scale = std::min((usable.w - 32) / 720, (usable.h - 64) / 540);
  return std::max(1, scale);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate =
        (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void WindowHost::Impl::Open() {
  font = vga::LoadFont(vga::DefaultFontPath());
  sdl = SdlLibrary::Load();
  // Sharp pixels however the picture is scaled, and a desktop that may sleep its screen.
  sdl->SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's pixels are written here and only the rows that changed are sent: no graphics
  // driver is needed (one would start threads and take longer than the drawing itself).
  sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Before SDL starts any thread of its own.
  WatchQuitSignals();
  x11 = HandleDisplayErrors();
  if (sdl->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw WindowError{std::string("no window can be opened: ") + sdl->GetError()};
  }
  open = true;
  OpenPads();
  OnDisplayGone();
  const int scale = FirstScale(*sdl);
  window =
      sdl->CreateWindow("Quillmar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720 * scale,
                        540 * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) throw WindowError{std::string("no window: ") + sdl->GetError()};
  sdl->SetWindowMinimumSize(window, 320, 240);
  SetIcon();
  sdl->StartTextInput();
  picture.resize(vga::kIndexBytes);
  updates.reserve(pc::kRows);  // a rectangle a text row at most: nothing allocated per present
}

void WindowHost::Impl::HoldStandingScreen() {
  if (!open || machine == nullptr || !machine->screen_stands) return;
  if (quit_status != 0 || quit_signal != 0) return;  // the player has ended it already
  for (;;) {
    Present(*machine, false);
    const pc::Nanos now = Now();
    const pc::Nanos wake = std::min(NextBlink(*machine, now), NextPadLook(now));
    const int timeout =
        wake == pc::kForever ? -1 : static_cast<int>((wake - now + 999'999) / 1'000'000);
    SDL_Event event;
    const bool got = sdl->WaitEventTimeout(&event, timeout) == 1;
    LookAtPads();  // a button pressed meanwhile is the next event
    if (!got) continue;
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT || event.type == SDL_MOUSEBUTTONDOWN ||
        event.type == SDL_CONTROLLERBUTTONDOWN ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      return;
    }
    if (event.type == SDL_WINDOWEVENT) redraw = true;
  }
}

void WindowHost::Impl::Close() {
#if QUILLMAR_HAVE_AUDIO
  if (audio) audio->Finish();
  audio.reset();
#endif
  if (!open) {
    StopWatchingQuitSignals();
    if (x11 != nullptr) dlclose(x11);
    x11 = nullptr;
    return;
  }
  open = false;
  if (window != nullptr) sdl->DestroyWindow(window);
  window = nullptr;
  surface = nullptr;
  sdl->StopTextInput();
  ClosePads();
  StopWatchingQuitSignals();
  sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // The sound output has closed its side already; SDL's own state goes with it.
  sdl->Quit();
  if (x11 != nullptr) dlclose(x11);
  x11 = nullptr;
}

void WindowHost::Impl::WatchQuitSignals() {
  const sigset_t set = QuitSignals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_mask);
  signals_blocked = true;
  signal_watcher = std::thread([this, set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0 || closing) return;
      int none = 0;
      quit_signal.compare_exchange_strong(none, sig);
      SDL_Event event{};
      event.type = SDL_QUIT;
      sdl->PushEvent(&event);
    }
  });
}

void WindowHost::Impl::StopWatchingQuitSignals() {
  if (signal_watcher.joinable()) {
    closing = true;
    pthread_kill(signal_watcher.native_handle(), SIGHUP);
    signal_watcher.join();
  }
  if (signals_blocked) pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  signals_blocked = false;
}

void WindowHost::Impl::CheckQuit() {
  if (const int sig = quit_signal) throw pc::RunEnd{128 + sig, ""};
  if (quit_status != 0) throw pc::RunEnd{quit_status, ""};
}

WindowHost::WindowHost() : impl_(std::make_unique<Impl>()) {
  try {
    impl_->Open();
  } catch (const vga::FontError& e) {
    impl_->Close();
    throw WindowError{e.what()};
  } catch (...) {
    impl_->Close();
    throw;
  }
}

WindowHost::~WindowHost() {
  impl_->Close();
}

void WindowHost::Restore() {
  // The pause the program ended with is served in full, so that its last screen and sound last.
  if (impl_->open && impl_->machine != nullptr) {
    try {
      impl_->CatchUp(*impl_->machine, RunAhead::Tell::kEnd);
    } catch (const pc::RunEnd&) {  // closed or a quitting signal meanwhile: the end is here
    }
  }
  impl_->HoldStandingScreen();
  impl_->Close();
}

void WindowHost::Attach(pc::Machine& machine) {
  impl_->machine = &machine;
  machine.video.adapter = pc::AdapterAnswers::ColourVga();
  if (SpeechWanted()) {
    std::string why;
    impl_->speech = SpeechOutput::Open(SpeechOutput::kLibrary, why);
    if (!impl_->speech) {
      const std::string said = "quillmar: speech is not available: " + why + "\n";
      std::fputs(said.c_str(), stderr);
    }
  }
#if QUILLMAR_HAVE_AUDIO
  // As in the terminal: the sound device opens while the title screen shows.
  AttachSpeakerOutput(machine.speaker, impl_->audio, impl_->clock);
#else
  (void)machine;
#endif
}

void WindowHost::Observe(WindowObserver* observer) {
  impl_->observer = observer;
}

std::size_t WindowHost::wakeups() const {
  return impl_->wakeups;
}
std::size_t WindowHost::presents() const {
  return impl_->presents;
}

pc::Nanos WindowHost::Now() {
  return impl_->Now();
}

int WindowHost::RunProgram(pc::Machine& machine, const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  impl_->CatchUp(machine, RunAhead::Tell::kProgram);
  // The manual is a terminal program: it gets a terminal window of its own, or the terminal the
  // game was started from. The game waits for it, as the PC did.
  std::vector<std::string> command;
  if (OnPath("x-terminal-emulator")) {
    command = {"x-terminal-emulator", "-e"};
  } else if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    // As a command interpreter would, the window says why nothing opens; the help page closes.
    std::fputs(
        "quillmar: the manual needs a terminal window (x-terminal-emulator), and none is "
        "installed; read it in a terminal with: man 6 quillmar\n",
        stderr);
    return -1;
  }
  command.insert(command.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (std::string& a : command) args.push_back(a.data());
  args.push_back(nullptr);
#if QUILLMAR_HAVE_AUDIO
  if (impl_->audio) impl_->audio->Pause();
#endif
  pid_t pid = 0;
  int status = -1;
  // The program gets the signal mask the game was started with, not the window's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &impl_->saved_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  const int spawned = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (spawned == 0) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  }
#if QUILLMAR_HAVE_AUDIO
  if (impl_->audio) impl_->audio->Resume();
#endif
  impl_->redraw = true;
  return status;
}

}  // namespace hosts
