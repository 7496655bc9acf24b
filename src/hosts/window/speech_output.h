// The narrator's lines spoken through speech-dispatcher, loaded at run time as SDL is (a game that
// does not ask for speech never maps it): QUILLMAR_SPEECH=on asks for it. Without the library or
// its server the window plays on silent of speech, and says so once.
//
//   std::string why;
//   auto speech = hosts::SpeechOutput::Open(hosts::SpeechOutput::kLibrary, why);
//   if (speech) speech->Say(line); else report why
#pragma once

#include <memory>
#include <string>

#include "hosts/common/narrator.h"

namespace hosts {

class SpeechOutput {
 public:
  static constexpr const char* kLibrary = "libspeechd.so.2";

  // A connection to the speech server through `library`; nullptr, with `why` said in words, when
  // the library or the server is not there.
  static std::unique_ptr<SpeechOutput> Open(const char* library, std::string& why);
  ~SpeechOutput();
  SpeechOutput(const SpeechOutput&) = delete;
  SpeechOutput& operator=(const SpeechOutput&) = delete;

  // Queued after what is being said; news (a right or wrong answer, the time up) cuts in.
  void Say(const ToldLine& line);

 private:
  SpeechOutput() = default;
  struct Functions;
  void* handle_ = nullptr;
  void* connection_ = nullptr;
  std::unique_ptr<Functions> f_;
};

// Whether QUILLMAR_SPEECH asks for speech ("on").
bool SpeechWanted();

}  // namespace hosts
