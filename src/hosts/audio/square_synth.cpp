#include "hosts/audio/square_synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "pc/clock.h"

namespace hosts {
namespace {

constexpr int kOversample = 256;  // table entries per sample
// The step's band edge, as a fraction of the sample rate: with the window below the stop band
// begins at half the sample rate, so nothing above it survives to alias.
constexpr double kCutoff = 0.45;

// The band-limited unit step: the running integral of a Blackman-windowed sinc, from 0 at
// -kReach samples to 1 at +kReach.
const std::vector<float>& StepTable() {
  static const std::vector<float> table = [] {
    constexpr int n = 2 * SquareSynth::kReach * kOversample;
    std::vector<double> kernel(n + 1);
    for (int i = 0; i <= n; ++i) {
      const double t = static_cast<double>(i) / kOversample - SquareSynth::kReach;
      const double x = 2 * kCutoff * t;
      const double sinc = t == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double phase = std::numbers::pi * t / SquareSynth::kReach;
      const double window = 0.42 + 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
      kernel[i] = sinc * window;
    }
    std::vector<double> sum(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) sum[i] = sum[i - 1] + (kernel[i - 1] + kernel[i]) / 2;
    std::vector<float> steps(n + 1);
    for (int i = 0; i <= n; ++i) steps[i] = static_cast<float>(sum[i] / sum[n]);
    return steps;
  }();
  return table;
}

// The unit step `x` samples after its moment.
float StepAt(double x) {
  if (x <= -SquareSynth::kReach) return 0.0f;
  if (x >= SquareSynth::kReach) return 1.0f;
  const std::vector<float>& table = StepTable();
  const double index = (x + SquareSynth::kReach) * kOversample;
  const auto i = static_cast<std::size_t>(index);
  const float frac = static_cast<float>(index - static_cast<double>(i));
  if (i + 1 >= table.size()) return table.back();
  return table[i] + (table[i + 1] - table[i]) * frac;
}

}  // namespace

SquareSynth::SquareSynth(int sample_rate, float amplitude)
    : sample_rate_(sample_rate), amplitude_(amplitude) {
  StepTable();  // built now rather than in the middle of a sound callback
}

void SquareSynth::Set(double at, bool on, std::uint16_t divisor) {
  changes_.push_back({at, on, divisor});
}

bool SquareSynth::Quiet() const {
  return changes_.empty() && !Sounding() && steps_.empty();
}

void SquareSynth::Apply(const Change& change, double at) {
  const double divisor = change.divisor == 0 ? 65536.0 : change.divisor;
  const double half = sample_rate_ * divisor / (2.0 * static_cast<double>(pc::kPitHz));
  // A tone above half the sample rate cannot be drawn; the ear would not hear it either.
  const bool audible = half >= 1.0;
  const bool was_sounding = Sounding();
  const bool sounding = change.on && audible;
  if (!was_sounding && sounding) {
    AddStep(at, amplitude_ - level_);
    level_ = amplitude_;
    next_edge_ = at + half;
  } else if (was_sounding && sounding && half != half_period_) {
    // The new period takes over from here, keeping the phase of the half period under way.
    next_edge_ = at + (next_edge_ - at) * half / half_period_;
  } else if (was_sounding && !sounding) {
    AddStep(at, -level_);
    level_ = 0;
  }
  on_ = change.on;
  audible_ = audible;
  half_period_ = half;
}

void SquareSynth::Generate(double until) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  for (;;) {
    const double change_at =
        changes_.empty() ? kNever : std::max(changes_.front().at, generated_until_);
    const double edge_at = Sounding() ? next_edge_ : kNever;
    const double t = std::min(change_at, edge_at);
    if (t > until) break;
    if (change_at <= edge_at) {
      const Change change = changes_.front();
      changes_.pop_front();
      Apply(change, change_at);
    } else {
      AddStep(edge_at, -2 * level_);
      level_ = -level_;
      next_edge_ += half_period_;
    }
    generated_until_ = t;
  }
  generated_until_ = std::max(generated_until_, until);
}

void SquareSynth::Render(float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto t = static_cast<double>(position_);
    Generate(t + kReach);
    while (!steps_.empty() && steps_.front().at <= t - kReach) {
      settled_ += steps_.front().delta;
      steps_.pop_front();
    }
    if (steps_.empty() && !Sounding()) settled_ = 0;  // no rounding left over in the silence
    float v = settled_;
    for (const Step& s : steps_) v += s.delta * StepAt(t - s.at);
    out[i] = v;
    ++position_;
  }
}

}  // namespace hosts
