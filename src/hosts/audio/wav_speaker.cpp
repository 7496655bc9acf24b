#include "hosts/audio/wav_speaker.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hosts {
namespace {

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}

}  // namespace

std::unique_ptr<WavSpeaker> WavSpeaker::Open(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return nullptr;
  std::unique_ptr<WavSpeaker> speaker(new WavSpeaker(path, file));
  speaker->WriteHeader();
  if (std::ferror(file)) return nullptr;
  return speaker;
}

WavSpeaker::WavSpeaker(std::filesystem::path path, std::FILE* file)
    : path_(std::move(path)), file_(file) {}

WavSpeaker::~WavSpeaker() {
  Finish();
}

void WavSpeaker::WriteHeader() {
  const std::uint32_t data_bytes = samples_ * 2;
  std::vector<std::uint8_t> h;
  PutTag(h, "RIFF");
  PutLe(h, 36 + data_bytes, 4);
  PutTag(h, "WAVE");
  PutTag(h, "fmt ");
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);  // PCM
  PutLe(h, 1, 2);  // mono
  PutLe(h, kSampleRate, 4);
  PutLe(h, kSampleRate * 2, 4);  // bytes per second
  PutLe(h, 2, 2);                // bytes per frame
  PutLe(h, 16, 2);               // bits per sample
  PutTag(h, "data");
  PutLe(h, data_bytes, 4);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h.data(), 1, h.size(), file_);
  std::fseek(file_, 0, SEEK_END);
}

double WavSpeaker::PositionOf(pc::Nanos t) const {
  return static_cast<double>(t - start_ - skipped_) * kSampleRate / 1e9;
}

void WavSpeaker::RenderUntil(double position) {
  std::vector<float> block(4096);
  std::vector<std::int16_t> pcm(block.size());
  while (static_cast<double>(synth_.position()) < std::floor(position)) {
    const auto left = static_cast<std::size_t>(std::floor(position)) - synth_.position();
    const std::size_t n = std::min(block.size(), static_cast<std::size_t>(left));
    synth_.Render(block.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
    }
    // Little-endian on disk; so is every machine this is built for.
    std::fwrite(pcm.data(), sizeof pcm[0], n, file_);
    samples_ += static_cast<std::uint32_t>(n);
  }
}

void WavSpeaker::OnSpeaker(const pc::SpeakerChange& change) {
  if (file_ == nullptr) return;
  if (!started_) {
    started_ = true;
    start_ = change.at;
  }
  if (change.on && silent_since_ >= 0 && change.at - silent_since_ > kLongestSilence) {
    skipped_ += change.at - silent_since_ - kLongestSilence;
  }
  if (change.on) {
    silent_since_ = -1;
  } else if (silent_since_ < 0) {
    silent_since_ = change.at;
  }
  const double position = PositionOf(change.at);
  // Samples before the new step's reach are final now.
  RenderUntil(position - SquareSynth::kReach);
  synth_.Set(position, change.on, change.divisor);
  last_position_ = std::max(last_position_, position);
}

void WavSpeaker::Finish() {
  if (file_ == nullptr) return;
  // Up to the last change and the tail of its step; a tone still sounding ends there.
  if (started_) RenderUntil(last_position_ + 2 * SquareSynth::kReach);
  WriteHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace hosts
