// Where the PC speaker is heard: the sound device (SDL2), a WAV file, or nowhere. A real host
// picks one from QUILLMAR_AUDIO and attaches it to the machine's speaker.
#pragma once

#include <memory>
#include <string>

#include "hosts/common/deadline_wait.h"
#include "pc/clock.h"
#include "pc/speaker.h"

namespace hosts {

struct AudioSetting {
  enum class Kind { kDevice, kOff, kWav };
  Kind kind = Kind::kDevice;
  std::string wav_path;
  bool operator==(const AudioSetting&) const = default;
};

// The value of QUILLMAR_AUDIO: unset or empty for the sound device, "off", or "wav:PATH". Anything
// else also means the sound device.
AudioSetting ParseAudioSetting(const char* value);

class SpeakerOutput : public pc::SpeakerSink {
 public:
  // The screen is handed to another program, or the process is stopped: sound stops meanwhile.
  virtual void Pause() {}
  virtual void Resume() {}
  // The end: what is still queued is written out and the output closed. Later changes are ignored.
  virtual void Finish() {}
  // Called by the host's waits; returns when it next wants to be called (pc::kForever for never).
  // Lets the device stop after a while of silence, so that an idle game uses no CPU.
  virtual pc::Nanos Service(pc::Nanos now) {
    (void)now;
    return pc::kForever;
  }
  virtual std::string Describe() const = 0;
};

// The output for a setting, or nullptr for silence (off, no sound device, a file that cannot be
// written). `clock` is the host's PC clock, which the sound device follows through its stops; it
// outlives the output.
std::unique_ptr<SpeakerOutput> OpenSpeakerOutput(const AudioSetting& setting,
                                                 const StoppableClock& clock);

// What every real host does as a machine is attached: the output QUILLMAR_AUDIO asks for takes the
// place of `output` (which is finished first) on the machine's speaker. The sound device opens on
// a thread while the title screen is drawn and read: sound systems take tens of milliseconds to
// answer, and far longer to find that there is none. Gives the setting that was read.
AudioSetting AttachSpeakerOutput(pc::Speaker& speaker, std::unique_ptr<SpeakerOutput>& output,
                                 const StoppableClock& clock);

}  // namespace hosts
