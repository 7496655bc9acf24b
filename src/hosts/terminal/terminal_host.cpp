#include "hosts/terminal/terminal_host.h"

#include <cstdlib>
#include <string>

#include "hosts/terminal/terminal_private.h"
#include "hosts/terminal/terminfo.h"
#if QUILLMAR_HAVE_AUDIO
#endif

namespace hosts {

TerminalHost::TerminalHost() : TerminalHost(Options{}) {}

TerminalHost::TerminalHost(const Options& options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  const char* env_term = std::getenv("TERM");
  m.term = !options.term.empty() ? options.term : env_term != nullptr ? env_term : "";
  if (auto problem = QuickTerminalProblem(options.input_fd, options.output_fd, m.term)) {
    throw TerminalError{*problem};
  }
  try {
    m.Start();
  } catch (...) {
    m.Stop();
    throw;
  }
}

TerminalHost::~TerminalHost() {
  impl_->machine = nullptr;  // perhaps destroyed already: no screen of it is left behind
  try {
    Restore();
  } catch (...) {
  }
}

void TerminalHost::Restore() {
  impl_->Stop();
}

void TerminalHost::Attach(pc::Machine& machine) {
  impl_->machine = &machine;
  machine.video.adapter =
      monochrome() ? pc::AdapterAnswers::MonochromeVga() : pc::AdapterAnswers::ColourVga();
#if QUILLMAR_HAVE_AUDIO
  Impl& m = *impl_;
  const AudioSetting setting = AttachSpeakerOutput(machine.speaker, m.audio, m.clock);
  m.audio_description = setting.kind == AudioSetting::Kind::kOff ? "off" : "none (no sound device)";
#else
  (void)machine;
#endif
}

bool TerminalHost::monochrome() const {
  return impl_->colours.depth() == ColourDepth::kMonochrome;
}

std::string TerminalHost::Description() const {
  const Impl& m = *impl_;
  std::string colours;
  switch (m.colours.depth()) {
    case ColourDepth::k256:
      colours = "256 colours";
      break;
    case ColourDepth::kSixteen:
      colours = "16 colours";
      break;
    case ColourDepth::kEight:
      colours = "8 colours";
      break;
    case ColourDepth::kMonochrome:
      colours = m.no_colour ? "monochrome (NO_COLOR)" : "monochrome";
      break;
  }
  return m.term + ", " + colours + ", " + (m.utf8 ? "UTF-8" : "ASCII") + ", " +
         std::to_string(m.columns) + " x " + std::to_string(m.rows) + ", keys " +
         (m.kitty ? "kitty" : "legacy") + ", sound " +
#if QUILLMAR_HAVE_AUDIO
         (m.audio ? m.audio->Describe() : m.audio_description);
#else
         m.audio_description;
#endif
}

bool TerminalHost::kitty_keyboard() const {
  return impl_->kitty;
}

std::size_t TerminalHost::wakeups() const {
  return impl_->wakeups;
}

pc::Nanos TerminalHost::Now() {
  return impl_->Now();
}

}  // namespace hosts
