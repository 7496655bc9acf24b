// A speaker output that is opened on a thread of its own while the game starts: opening a sound
// device (loading SDL, asking the sound server, trying one system after another when there is
// none) takes tens of milliseconds that the title screen should not wait for. Changes that come
// before the output is ready are kept and handed over when it is.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "hosts/audio/speaker_output.h"

namespace hosts {

class DeferredSpeaker : public SpeakerOutput {
 public:
  using Opener = std::function<std::unique_ptr<SpeakerOutput>()>;
  explicit DeferredSpeaker(Opener open);
  ~DeferredSpeaker() override;

  void OnSpeaker(const pc::SpeakerChange& change) override;
  void Pause() override;
  void Resume() override;
  void Finish() override;
  pc::Nanos Service(pc::Nanos now) override;
  // Waits for the opening to end, so that it can tell what came of it.
  std::string Describe() const override;

 private:
  // True once the opening has ended (waiting for it when `wait`); hands the kept changes over.
  bool Opened(bool wait) const;

  mutable std::future<std::unique_ptr<SpeakerOutput>> opening_;
  mutable std::unique_ptr<SpeakerOutput> output_;
  mutable std::vector<pc::SpeakerChange> waiting_;
  mutable bool opened_ = false;
  mutable bool paused_ = false;
  bool finished_ = false;
};

}  // namespace hosts
