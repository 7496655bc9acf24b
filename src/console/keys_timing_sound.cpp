// Keys, clock ticks and the speaker. Every wait goes to the host, which sleeps (or, headless, moves
// its virtual clock) until the deadline or a key; nothing here spins.
#include <algorithm>
#include <filesystem>
#include <vector>

#include "console/console.h"

namespace console {
namespace {

// The emulated CPU's delay loop: how many iterations fit into one tick. The figure only has to be
// steady; BusyDelay turns iterations back into time.
constexpr std::uint32_t kLoopsPerTick = 44'000;

constexpr int kToneDivisorBase = 1'190'000;

struct EffectTone {
  int frequency;
  int ticks;
};

const std::vector<EffectTone>& Effect(int n) {
  static const std::vector<EffectTone> kEffects[10] = {
      {{100, 5}},
      {{200, 5}},
      {{400, 5}},
      {{800, 5}},
      {{1600, 5}},
      {{659, 1}, {523, 1}, {659, 1}, {523, 1}},
      {{300, 1}, {350, 1}, {400, 1}, {450, 1}, {500, 1}, {550, 1}, {600, 1}, {650, 1}, {700, 1},
       {750, 1}},
      {{1000, 1}, {1100, 1}, {1200, 1}, {1300, 1}, {1400, 1}, {1500, 1}, {1600, 1}, {1700, 1}},
      {{200, 1}, {400, 1}, {800, 1}, {1600, 1}, {3200, 1}, {6400, 1}},
      {{220, 1}, {330, 1}, {440, 1}, {660, 1}, {880, 1}, {1319, 1}, {1760, 1}},
  };
  return kEffects[n - 1];
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  // '?' one character, '*' any run. On a mismatch only the latest '*' takes one more character:
  // trying every split of every star instead takes exponential time on names full of stars.
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNone;
  std::size_t star_name = 0;  // where the name stood when that star was reached
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_name = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != kNone) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::int16_t Console::WaitKey() {
  m_.Pump();  // keys already typed reach the keyboard, to be thrown away with the rest
  m_.keyboard.Clear();
  IdleUntilKey();
  const pc::Key k = *m_.keyboard.Take();
  return k.character ? static_cast<std::int16_t>(k.character) : static_cast<std::int16_t>(-k.scan);
}

std::string Console::PollKey() {
  if (!m_.keyboard.HasKey()) m_.Look();
  const auto k = m_.keyboard.Take();
  if (!k) return {};
  if (k->character) return std::string(1, static_cast<char>(k->character));
  return std::string{'\0', static_cast<char>(k->scan)};
}

void Console::IdleUntilKey() {
  while (!m_.keyboard.HasKey()) m_.WaitUntilKeyOr(pc::kForever);
}

void Console::CapsLockOn() { m_.keyboard.caps_lock = true; }

void Console::PauseTicks(int ticks) {
  if (ticks <= 0) return;
  // Each of the n waits ends at the next change of the tick count, so the pause ends at the start
  // of the n-th tick from now.
  const pc::Nanos deadline = pc::TickStart(m_.Ticks() + ticks);
  while (m_.Now() < deadline) m_.WaitUntil(deadline);
}

int Console::PauseTicksUntilKey(int ticks) {
  if (ticks <= 0) return 0;
  const std::int64_t first = m_.Ticks();
  const std::int64_t last = first + ticks;
  const pc::Nanos end = pc::TickStart(last);
  while (!m_.keyboard.HasKey() && m_.Now() < end) m_.WaitUntilKeyOr(end);
  // The pause the key came in still ends at its tick boundary; one that came exactly at a boundary
  // is seen there, after the first pause at the earliest.
  const pc::Nanos now = m_.Now();
  std::int64_t seen = pc::TickAt(now);
  if (seen == first || pc::TickStart(seen) < now) ++seen;
  seen = std::min(seen, last);
  const pc::Nanos boundary = pc::TickStart(seen);
  while (m_.Now() < boundary) m_.WaitUntil(boundary);
  return static_cast<int>(seen - first);
}

std::uint32_t Console::CalibrateDelay() {
  PauseTicks(1);  // start at a tick boundary
  PauseTicks(1);  // the loop counts through one whole tick
  return kLoopsPerTick;
}

void Console::BusyDelay(std::uint16_t units, std::uint32_t calibration) {
  if (units == 0) return;
  // The per-unit count is a 16-bit figure; a calibration too large for it saturates.
  const std::uint32_t per_unit = std::min<std::uint32_t>(calibration / 44, 0xFFFF) + 1;
  const std::int64_t loops = static_cast<std::int64_t>(units) * per_unit;
  // A countdown step is a shade quicker than a calibration step: the one extra step per unit
  // must not make a unit outlast its 1/44 of a tick.
  const pc::Nanos tick = pc::TickStart(1);
  const pc::Nanos deadline = m_.Now() + loops * tick / (kLoopsPerTick + 44);
  while (m_.Now() < deadline) m_.WaitUntil(deadline);
}

void Console::Tone(int frequency, int ticks) {
  const auto f = static_cast<std::uint16_t>(frequency);
  if (f < 37) return;
  m_.speaker.Set(m_.Now(), true, static_cast<std::uint16_t>(kToneDivisorBase / f));
  PauseTicks(static_cast<std::int16_t>(ticks));
  m_.speaker.Off(m_.Now());
}

void Console::SoundEffect(int effect) {
  PauseTicks(1);
  const auto n = static_cast<std::uint16_t>(effect);
  if (n == 0 || n > 10) return;
  for (const EffectTone& t : Effect(n)) {
    m_.speaker.Set(m_.Now(), true, static_cast<std::uint16_t>(kToneDivisorBase / t.frequency));
    PauseTicks(t.ticks);
  }
  m_.speaker.Off(m_.Now());
}

void Console::PlayMusic(std::string_view music) {
  const std::vector<MusicNote> notes = ParseMusic(music, music_);
  if (notes.empty()) return;
  // The notes go to the speaker as a queue of timed changes; the wait ends with the last one.
  pc::Nanos t = m_.Now();
  for (const MusicNote& n : notes) {
    if (n.sounding > 0) {
      m_.speaker.Set(t, true, n.divisor);
      t += n.sounding;
    }
    m_.speaker.Off(t);
    t += n.silent;
  }
  while (m_.Now() < t) m_.WaitUntil(t);
}

bool Console::FileExists(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  std::error_code ec;
  const std::filesystem::path path = m_.dos.PathOf(name);
  // A name without wildcards has none in its last part either: no need to take it apart.
  if (name.find_first_of("?*") == std::string_view::npos) {
    return std::filesystem::is_regular_file(path, ec) && !ec;
  }
  const std::string leaf = path.filename().string();
  if (leaf.find_first_of("?*") == std::string::npos) {
    return std::filesystem::is_regular_file(path, ec) && !ec;
  }
  // A wildcard name: the first regular file of that folder that matches.
  std::filesystem::directory_iterator it(path.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (MatchesWildcard(leaf, it->path().filename().string()) && it->is_regular_file(type_ec) &&
        !type_ec) {
      return true;
    }
  }
  return false;
}

}  // namespace console
