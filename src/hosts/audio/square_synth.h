// The PC speaker as a sound wave: a square wave at the timer's frequency while the gate is open,
// silence while it is shut. Every step of the wave (each half period, and the gate opening and
// closing) is drawn band-limited, as a windowed-sinc step spread over a few dozen samples, so that
// high notes do not fold back as harsh aliases. One synthesiser serves the sound device and the
// WAV writer, which differ only in how they turn time into sample positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace hosts {

class SquareSynth {
 public:
  // How far, in samples, a step reaches before and after its moment. Samples are final once every
  // change up to their position plus this is known.
  static constexpr int kReach = 32;

  explicit SquareSynth(int sample_rate, float amplitude = 0.25f);

  int sample_rate() const { return sample_rate_; }
  // The gate and divisor from sample position `at` on (fractional). Changes come in time order; a
  // change for a moment already drawn takes effect at once.
  void Set(double at, bool on, std::uint16_t divisor);
  void Render(float* out, std::size_t count);
  // The position of the next sample Render writes.
  std::int64_t position() const { return position_; }
  // Nothing sounds and nothing is queued: every further sample is 0.
  bool Quiet() const;

 private:
  struct Change {
    double at;
    bool on;
    std::uint16_t divisor;
  };
  struct Step {
    double at;
    float delta;
  };
  void Generate(double until);
  void Apply(const Change& change, double at);
  void AddStep(double at, float delta) { steps_.push_back({at, delta}); }
  bool Sounding() const { return on_ && audible_; }

  int sample_rate_;
  float amplitude_;
  std::deque<Change> changes_;
  std::deque<Step> steps_;  // steps whose transition still reaches samples to come, in time order
  float settled_ = 0;       // the level all steps behind them add up to
  double generated_until_ = 0;
  bool on_ = false;
  bool audible_ = false;    // below half the sample rate
  double half_period_ = 0;  // in samples
  double next_edge_ = 0;
  float level_ = 0;  // after the last step
  std::int64_t position_ = 0;
};

}  // namespace hosts
