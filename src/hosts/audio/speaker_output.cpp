#include "hosts/audio/speaker_output.h"

#include <cstdlib>
#include <string_view>

#include "hosts/audio/deferred_speaker.h"
#include "hosts/audio/sdl_speaker.h"
#include "hosts/audio/wav_speaker.h"

namespace hosts {

AudioSetting ParseAudioSetting(const char* value) {
  AudioSetting setting;
  const std::string_view v = value != nullptr ? value : "";
  if (v == "off") {
    setting.kind = AudioSetting::Kind::kOff;
  } else if (v.starts_with("wav:") && v.size() > 4) {
    setting.kind = AudioSetting::Kind::kWav;
    setting.wav_path = std::string(v.substr(4));
  }
  return setting;
}

std::unique_ptr<SpeakerOutput> OpenSpeakerOutput(const AudioSetting& setting,
                                                 const StoppableClock& clock) {
  switch (setting.kind) {
    case AudioSetting::Kind::kOff:
      return nullptr;
    case AudioSetting::Kind::kWav:
      return WavSpeaker::Open(setting.wav_path);
    case AudioSetting::Kind::kDevice:
      return SdlSpeaker::Open(clock);
  }
  return nullptr;
}

AudioSetting AttachSpeakerOutput(pc::Speaker& speaker, std::unique_ptr<SpeakerOutput>& output,
                                 const StoppableClock& clock) {
  const AudioSetting setting = ParseAudioSetting(std::getenv("QUILLMAR_AUDIO"));
  speaker.Attach(nullptr);
  if (output) output->Finish();
  if (setting.kind == AudioSetting::Kind::kDevice) {
    output = std::make_unique<DeferredSpeaker>(
        [setting, &clock] { return OpenSpeakerOutput(setting, clock); });
  } else {
    output = OpenSpeakerOutput(setting, clock);
  }
  speaker.Attach(output.get());
  return setting;
}

}  // namespace hosts
