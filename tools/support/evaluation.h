// What the command lines of the evaluations share: --check, which fails the run when the figures
// are outside the evaluation's limits; --train, where an evaluation can measure the train split
// in place of val; and the skip when the labelled photographs are missing.
#pragma once

#include <CLI/CLI.hpp>

#include "support/dataset.h"

namespace mirel::tools {

struct EvaluationFlags {
  bool check = false;
  bool train = false;

  support::Split split() const { return train ? support::Split::kTrain : support::Split::kVal; }
};

// Adds --check, whose help says what it holds the figures to, and --train when `trainSplit`.
void AddEvaluationFlags(CLI::App& app, EvaluationFlags& flags, const char* checks, bool trainSplit);

// Why the evaluation cannot run; `argv0` names it.
void SayFacesAreMissing(const char* argv0);

// Reads the command line into what `app` declares, then measures: CLI11's exit code where the
// command line ends the run (--help, or words it refuses), support::kExitSkipped without the
// labelled photographs, once it has said why, else what `measure()` returns.
template <typename Measure>
int RunEvaluation(CLI::App& app, int argc, char** argv, Measure&& measure) {
  CLI11_PARSE(app, argc, argv);
  if (!support::HaveFaces()) {
    SayFacesAreMissing(argv[0]);
    return support::kExitSkipped;
  }
  return measure();
}

}  // namespace mirel::tools
