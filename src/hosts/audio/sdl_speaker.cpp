#include "hosts/audio/sdl_speaker.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

namespace hosts {
namespace {

constexpr int kRequestedRate = 48000;
constexpr int kRequestedBlock = 256;  // 5.3 ms at 48 kHz
// How far the sample clock trails the PC's clock beyond one block: room for the callback's jitter.
constexpr double kMarginNanos = 4e6;
// A gap larger than this between the two clocks (a stall, a stop) is not smoothed but jumped.
constexpr double kJumpNanos = 50e6;

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

template <typename F>
bool Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

bool FindAll(void* library, SdlFunctions& f) {
  return Find(library, "SDL_SetHint", f.SetHint) &&
         Find(library, "SDL_InitSubSystem", f.InitSubSystem) &&
         Find(library, "SDL_QuitSubSystem", f.QuitSubSystem) &&
         Find(library, "SDL_OpenAudioDevice", f.OpenAudioDevice) &&
         Find(library, "SDL_CloseAudioDevice", f.CloseAudioDevice) &&
         Find(library, "SDL_PauseAudioDevice", f.PauseAudioDevice) &&
         Find(library, "SDL_GetCurrentAudioDriver", f.GetCurrentAudioDriver);
}

}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open(const StoppableClock& clock) {
  void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  SdlFunctions sdl;
  if (!FindAll(library, sdl)) {
    dlclose(library);
    return nullptr;
  }
  // SDL would otherwise catch SIGINT and SIGTERM itself and swallow them.
  sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl.InitSubSystem(SDL_INIT_AUDIO) != 0) {
    dlclose(library);
    return nullptr;
  }
  std::unique_ptr<SdlSpeaker> speaker;
  SDL_AudioSpec want{};
  want.freq = kRequestedRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = kRequestedBlock;
  want.callback = &SdlSpeaker::Callback;
  SDL_AudioSpec have{};
  // The callback's first call can only come after the device is unpaused, by which time the
  // object it points to is complete; it is handed over through userdata set here.
  auto* raw = new SdlSpeaker(library, sdl, want, clock);
  speaker.reset(raw);
  want.userdata = raw;
  const SDL_AudioDeviceID device =
      sdl.OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) return nullptr;  // the speaker's Finish gives the library back
  raw->device_ = device;
  raw->rate_ = have.freq;
  raw->block_ = have.samples;
  raw->synth_ = SquareSynth(have.freq);
  return speaker;
}

SdlSpeaker::SdlSpeaker(void* library, const SdlFunctions& sdl, const SDL_AudioSpec& format,
                       const StoppableClock& clock)
    : library_(library),
      sdl_(sdl),
      rate_(format.freq),
      block_(format.samples),
      clock_(clock),
      synth_(format.freq) {}

SdlSpeaker::~SdlSpeaker() {
  Finish();
}

void SdlSpeaker::Callback(void* self, Uint8* stream, int length) {
  static_cast<SdlSpeaker*>(self)->Fill(reinterpret_cast<float*>(stream),
                                       length / static_cast<int>(sizeof(float)));
}

void SdlSpeaker::Fill(float* out, int count) {
  std::vector<pc::SpeakerChange> changes;
  bool snap = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changes.swap(incoming_);
    snap = snap_;
    snap_ = false;
  }
  // PC time now: the clock's origin moves on by every stop, so that what is played after a stop
  // keeps its PC time (the device is paused while the clock stands still).
  const double now = static_cast<double>(clock_.source().Monotonic() - clock_.origin());
  const auto start = static_cast<double>(synth_.position());
  const double nanos_per_sample = 1e9 / rate_;
  // This block shall play what happened one block and a margin ago.
  const double wanted = now - (block_ * nanos_per_sample + kMarginNanos) - start * nanos_per_sample;
  if (snap || std::abs(wanted - anchor_) > kJumpNanos) {
    anchor_ = wanted;
  } else {
    anchor_ += (wanted - anchor_) / 64;  // follows the drift between the two clocks gently
  }
  for (const pc::SpeakerChange& c : changes) {
    const double at = (static_cast<double>(c.at) - anchor_) / nanos_per_sample;
    synth_.Set(std::max(at, start), c.on, c.divisor);
  }
  synth_.Render(out, static_cast<std::size_t>(count));
}

void SdlSpeaker::Run(bool on) {
  if (device_ == 0 || running_ == on) return;
  if (on) {
    std::lock_guard<std::mutex> lock(mutex_);
    snap_ = true;
  }
  sdl_.PauseAudioDevice(device_, on ? 0 : 1);
  running_ = on;
}

void SdlSpeaker::OnSpeaker(const pc::SpeakerChange& change) {
  if (finished_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.push_back(change);
  }
  quiet_from_ = change.on ? pc::kForever : change.at;
  if (!paused_) Run(true);
}

pc::Nanos SdlSpeaker::Service(pc::Nanos now) {
  if (finished_ || !running_ || quiet_from_ == pc::kForever) return pc::kForever;
  if (now >= quiet_from_ + kIdleAfter) {
    Run(false);
    return pc::kForever;
  }
  return quiet_from_ + kIdleAfter;
}

void SdlSpeaker::Pause() {
  paused_ = true;
  Run(false);
}

void SdlSpeaker::Resume() {
  paused_ = false;
  if (quiet_from_ == pc::kForever) Run(true);  // a tone was sounding when the screen went away
}

void SdlSpeaker::Finish() {
  if (finished_) return;
  finished_ = true;
  if (device_ != 0) {
    sdl_.CloseAudioDevice(device_);
    device_ = 0;
  }
  if (library_ != nullptr) {
    sdl_.QuitSubSystem(SDL_INIT_AUDIO);
    dlclose(library_);
    library_ = nullptr;
  }
}

std::string SdlSpeaker::Describe() const {
  const char* driver = library_ != nullptr ? sdl_.GetCurrentAudioDriver() : nullptr;
  return std::string("on the sound device (") + (driver ? driver : "SDL") + ", " +
         std::to_string(rate_) + " Hz)";
}

}  // namespace hosts
