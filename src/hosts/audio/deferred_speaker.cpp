#include "hosts/audio/deferred_speaker.h"

#include <chrono>

namespace hosts {
namespace {

// While changes wait for the device, the host looks in this often.
constexpr pc::Nanos kLookAgain = 5'000'000;

}  // namespace

DeferredSpeaker::DeferredSpeaker(Opener open)
    : opening_(std::async(std::launch::async, std::move(open))) {}

DeferredSpeaker::~DeferredSpeaker() {
  Finish();
}

bool DeferredSpeaker::Opened(bool wait) const {
  if (opened_) return true;
  if (!wait && opening_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return false;
  }
  output_ = opening_.get();
  opened_ = true;
  if (output_) {
    if (paused_) output_->Pause();
    for (const pc::SpeakerChange& change : waiting_) output_->OnSpeaker(change);
  }
  waiting_.clear();
  return true;
}

void DeferredSpeaker::OnSpeaker(const pc::SpeakerChange& change) {
  if (finished_) return;
  if (Opened(false)) {
    if (output_) output_->OnSpeaker(change);
  } else {
    waiting_.push_back(change);
  }
}

void DeferredSpeaker::Pause() {
  paused_ = true;
  if (Opened(false) && output_) output_->Pause();
}

void DeferredSpeaker::Resume() {
  paused_ = false;
  if (Opened(false) && output_) output_->Resume();
}

void DeferredSpeaker::Finish() {
  if (finished_) return;
  finished_ = true;
  Opened(true);
  if (output_) output_->Finish();
}

pc::Nanos DeferredSpeaker::Service(pc::Nanos now) {
  if (finished_) return pc::kForever;
  if (!Opened(false)) return waiting_.empty() ? pc::kForever : now + kLookAgain;
  return output_ ? output_->Service(now) : pc::kForever;
}

std::string DeferredSpeaker::Describe() const {
  if (!finished_) Opened(true);
  return output_ ? output_->Describe() : "none (no sound device)";
}

}  // namespace hosts
