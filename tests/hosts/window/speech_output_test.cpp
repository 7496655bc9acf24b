// The window's speech where speech-dispatcher is missing: no output, and a reason in words that
// the window says once.
#include "hosts/window/speech_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(SpeechOutput, WithoutTheLibraryThereIsNoneAndTheReasonNamesIt) {
  std::string why;
  EXPECT_EQ(hosts::SpeechOutput::Open("libquillmar-no-such-speech.so.2", why), nullptr);
  EXPECT_NE(why.find("libquillmar-no-such-speech.so.2"), std::string::npos) << why;
  EXPECT_NE(why.find("not installed"), std::string::npos) << why;
}

TEST(SpeechOutput, ALibraryWithoutItsFunctionsIsRefused) {
  std::string why;
  // A library that is there but is not speech-dispatcher's.
  EXPECT_EQ(hosts::SpeechOutput::Open("libm.so.6", why), nullptr);
  EXPECT_NE(why.find("lacks"), std::string::npos) << why;
}

TEST(SpeechOutput, OnlyOnAsksForSpeech) {
  for (const auto& [value, wanted] : {std::pair{"on", true}, std::pair{"off", false},
                                      std::pair{"", false}, std::pair{"yes", false}}) {
    setenv("QUILLMAR_SPEECH", value, 1);
    EXPECT_EQ(hosts::SpeechWanted(), wanted) << value;
  }
  unsetenv("QUILLMAR_SPEECH");
  EXPECT_FALSE(hosts::SpeechWanted());
}

}  // namespace
