// The Open Trivia Database import beside its floor, in one run: a plain parse of the same JSON
// with nlohmann-json (the document built, nothing done with it) and the whole import of it (every
// result read, its HTML entities decoded, its text checked and written as bank text). `make
// bench` reports the import's CPU time as a multiple of the floor's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "opentdb.h"

namespace {

constexpr int kResults = 4000;

// An export of the service's shape: multiple-choice results whose texts use the entities it
// writes (quotes, apostrophes, accents, dashes, ampersands), some plain, some skipped.
const std::string& Document() {
  static const std::string kText = [] {
    static const char* const kQuestions[] = {
        "Which team won Super Bowl &quot;XLII&quot; against the previously unbeaten Patriots?",
        "Who was named &#039;Mr. Irrelevant&#039; as the last pick of the 2009 NFL draft?",
        "In which city did Pel&eacute; play his last professional match, in 1977?",
        "What is the name of the trophy awarded to the winner of the Super Bowl?",
        "Which quarterback&rsquo;s &ldquo;Hail Mary&rdquo; pass gave the play its name&hellip;?",
        "Which college&#039;s team is the &quot;Crimson Tide&quot; &amp; plays in Tuscaloosa?",
        "How many points is a safety worth in American football &ndash; one, two or three?",
        "Which stadium hosted Super Bowl I on January 15, 1967?",
    };
    static const char* const kAnswers[] = {"New York Giants",
                                           "Ryan Succop",
                                           "New York",
                                           "Vince Lombardi Trophy",
                                           "Roger Staubach",
                                           "Alabama",
                                           "Two",
                                           "L.A. Memorial Coliseum",
                                           "Green Bay Packers",
                                           "Jim Finn",
                                           "Santos",
                                           "Lamar Hunt Trophy",
                                           "Doug Flutie",
                                           "Auburn",
                                           "Three",
                                           "Rose Bowl",
                                           "Dallas Cowboys",
                                           "Chad Kelly",
                                           "Rio de Janeiro",
                                           "George Halas Trophy",
                                           "Joe Montana",
                                           "Georgia",
                                           "One",
                                           "Orange Bowl",
                                           "Miami Dolphins",
                                           "Brock Purdy",
                                           "S&atilde;o Paulo",
                                           "Pete Rozelle Trophy",
                                           "Dan Marino",
                                           "Tennessee",
                                           "Six",
                                           "Tulane Stadium"};
    std::string text = "{\"response_code\":0,\"results\":[";
    for (int n = 0; n < kResults; ++n) {
      const int q = n % 8;
      if (n > 0) text += ',';
      text += "{\"type\":\"multiple\",\"difficulty\":\"";
      text += (n % 3 == 0 ? "easy" : n % 3 == 1 ? "medium" : "hard");
      text += "\",\"category\":\"Sports\",\"question\":\"";
      text += kQuestions[q];
      text += "\",\"correct_answer\":\"";
      text += kAnswers[q];
      text += "\",\"incorrect_answers\":[";
      for (int w = 1; w <= 3; ++w) {
        text += std::string(w > 1 ? "," : "") + "\"" + kAnswers[q + 8 * w] + "\"";
      }
      text += "]}";
    }
    return text + "]}";
  }();
  return kText;
}

void BM_PlainJsonParse(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["results"] = kResults;
}
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond);

void BM_OpenTdbImport(benchmark::State& state) {
  const std::string& text = Document();
  int imported = 0;
  for (auto _ : state) {
    const tools::bank::ImportResult result = tools::bank::ImportOpenTdb(text, "bench.json", 1);
    imported = result.imported;
    benchmark::DoNotOptimize(result.text.data());
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["imported"] = imported;
}
BENCHMARK(BM_OpenTdbImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
