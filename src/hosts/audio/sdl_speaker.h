// The speaker on the sound device through SDL2. The synthesiser runs in SDL's audio callback on a
// sample clock that follows the PC's clock a little behind it, so that a change made now falls
// into the next block instead of being late: about 10 ms plus the device's own buffer. The device
// stops after two seconds of silence, so that an idle game leaves the CPU alone. SDL2 itself is
// loaded only here, when a device is opened: a game without sound never maps its libraries.
#pragma once

#include <SDL.h>

#include <memory>
#include <mutex>
#include <vector>

#include "hosts/audio/speaker_output.h"
#include "hosts/audio/square_synth.h"

namespace hosts {

// The few SDL2 functions the speaker calls, looked up in the library when it is loaded.
struct SdlFunctions {
  decltype(&SDL_SetHint) SetHint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
};

class SdlSpeaker : public SpeakerOutput {
 public:
  static constexpr pc::Nanos kIdleAfter = 2'000'000'000;

  // nullptr when SDL has no sound device to offer.
  // The sample clock follows `clock`, which outlives the speaker, through its stops.
  static std::unique_ptr<SdlSpeaker> Open(const StoppableClock& clock);
  ~SdlSpeaker() override;

  void OnSpeaker(const pc::SpeakerChange& change) override;
  void Pause() override;
  void Resume() override;
  void Finish() override;
  pc::Nanos Service(pc::Nanos now) override;
  std::string Describe() const override;

 private:
  SdlSpeaker(void* library, const SdlFunctions& sdl, const SDL_AudioSpec& format,
             const StoppableClock& clock);
  static void Callback(void* self, Uint8* stream, int length);
  void Fill(float* out, int count);
  void Run(bool on);

  void* library_;  // the loaded SDL2, closed when the speaker is done
  SdlFunctions sdl_;
  SDL_AudioDeviceID device_ = 0;
  int rate_;
  int block_;
  const StoppableClock& clock_;  // its origin is read in the callback
  // Shared with the callback.
  std::mutex mutex_;
  std::vector<pc::SpeakerChange> incoming_;
  bool snap_ = true;  // set the sample clock afresh (after a stop)
  // The callback's own.
  SquareSynth synth_;
  double anchor_ = 0;  // PC time of sample 0, in nanoseconds
  // The host's side.
  bool running_ = false;
  bool paused_ = false;
  bool finished_ = false;
  pc::Nanos quiet_from_ = 0;  // nothing sounds from then on (kForever: a tone is on)
};

}  // namespace hosts
