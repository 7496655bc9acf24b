#include "hosts/window/speech_output.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

namespace hosts {
namespace {

// The few entry points of libspeechd, by their C signatures; the enumerations are passed as the
// ints the C interface takes (connection mode 0 = single, priorities 2 = message, 3 = text).
using SpdOpen = void* (*)(const char*, const char*, const char*, int);
using SpdSay = int (*)(void*, int, const char*);
using SpdClose = void (*)(void*);
constexpr int kModeSingle = 0;
constexpr int kPriorityMessage = 2;
constexpr int kPriorityText = 3;

}  // namespace

struct SpeechOutput::Functions {
  SpdOpen open = nullptr;
  SpdSay say = nullptr;
  SpdClose close = nullptr;
};

std::unique_ptr<SpeechOutput> SpeechOutput::Open(const char* library, std::string& why) {
  std::unique_ptr<SpeechOutput> speech(new SpeechOutput);
  speech->handle_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (speech->handle_ == nullptr) {
    why = "speech-dispatcher's library (" + std::string(library) + ") is not installed";
    return nullptr;
  }
  speech->f_ = std::make_unique<Functions>();
  Functions& f = *speech->f_;
  f.open = reinterpret_cast<SpdOpen>(dlsym(speech->handle_, "spd_open"));
  f.say = reinterpret_cast<SpdSay>(dlsym(speech->handle_, "spd_say"));
  f.close = reinterpret_cast<SpdClose>(dlsym(speech->handle_, "spd_close"));
  if (f.open == nullptr || f.say == nullptr || f.close == nullptr) {
    why = std::string(library) + " lacks the functions of speech-dispatcher";
    return nullptr;
  }
  speech->connection_ = f.open("quillmar", "main", nullptr, kModeSingle);
  if (speech->connection_ == nullptr) {
    why = "the speech-dispatcher server cannot be reached";
    return nullptr;
  }
  return speech;
}

SpeechOutput::~SpeechOutput() {
  if (connection_ != nullptr && f_) f_->close(connection_);
  if (handle_ != nullptr) dlclose(handle_);
}

void SpeechOutput::Say(const ToldLine& line) {
  f_->say(connection_, line.kind == LineKind::kAlert ? kPriorityMessage : kPriorityText,
          line.text.c_str());
}

bool SpeechWanted() {
  const char* value = std::getenv("QUILLMAR_SPEECH");
  return value != nullptr && std::string_view(value) == "on";
}

}  // namespace hosts
