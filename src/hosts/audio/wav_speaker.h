// The speaker written to a WAV file (48 kHz, 16-bit mono PCM) instead of the sound device, from the
// same synthesiser: for tests, and for players without sound hardware. The file follows the PC's
// own clock, so a tone lasts in the file exactly as long as the program held it; only silences
// longer than a second are shortened to one second, so that a long session stays small.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "hosts/audio/speaker_output.h"
#include "hosts/audio/square_synth.h"

namespace hosts {

class WavSpeaker : public SpeakerOutput {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr pc::Nanos kLongestSilence = 1'000'000'000;

  // nullptr when the file cannot be written.
  static std::unique_ptr<WavSpeaker> Open(const std::filesystem::path& path);
  ~WavSpeaker() override;

  void OnSpeaker(const pc::SpeakerChange& change) override;
  // Writes out the last sound and completes the header.
  void Finish() override;
  std::string Describe() const override { return "to " + path_.string(); }

 private:
  WavSpeaker(std::filesystem::path path, std::FILE* file);
  double PositionOf(pc::Nanos t) const;
  void RenderUntil(double position);
  void WriteHeader();

  std::filesystem::path path_;
  std::FILE* file_;
  SquareSynth synth_{kSampleRate};
  bool started_ = false;
  pc::Nanos start_ = 0;          // PC time of the first sample
  pc::Nanos skipped_ = 0;        // silence left out
  pc::Nanos silent_since_ = -1;  // the gate has been shut since then; -1 while it is open
  double last_position_ = 0;
  std::uint32_t samples_ = 0;
};

}  // namespace hosts
